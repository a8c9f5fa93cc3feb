// IsInternetAvailable from the machine's connection state and the server address; an offline
// machine sends nothing.
#include "core/UpdaterInfo.h"
#include "net/HttpTransfer.h"
#include "support/TestMachine.h"
#include "util/DebugTrace.h"

#include <gtest/gtest.h>

namespace {

struct AvailabilityCase {
    const char* name;
    bool online;
    const char* mainUrl;
    bool available;
    const char* trace;
};

TEST(InternetAvailable, FollowsTheMachineAndTheServerAddress) {
    const std::string savedUrl = g_UpdaterInfo.m_strMainUrl;
    const AvailabilityCase cases[] = {
        {"online with an address", true, "https://www.qelvari.example/", true,
         "VaroRezizuruv--InternetGetConnectedState - 0x2 \n"},
        {"online without an address", true, "", false, "VaroRezizuruv--m_strMainUrl is empty \n"},
        {"offline", false, "https://www.qelvari.example/", false, ""},
    };
    for (const AvailabilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json profile = qzutest::BaseProfile();
        profile["internet"] = c.online;
        qzutest::TestMachine machine(profile);
        g_UpdaterInfo.m_strMainUrl = c.mainUrl;
        SetDebugMode(true);
        ::testing::internal::CaptureStderr();
        bool available = IsInternetAvailable();
        std::string trace = ::testing::internal::GetCapturedStderr();
        SetDebugMode(false);
        EXPECT_EQ(available, c.available);
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        if (!c.online) {
            EXPECT_EQ(trace, "");
        }
    }
    g_UpdaterInfo.m_strMainUrl = savedUrl;
}

TEST(InternetAvailable, AnOfflineMachineSendsNothing) {
    nlohmann::json profile = qzutest::BaseProfile();
    profile["internet"] = false;
    qzutest::TestMachine machine(profile);
    SetDebugMode(true);
    ::testing::internal::CaptureStderr();
    int result =
        downloadObjectFromUrlToFile("https://www.qelvari.example/body", "C:\\Temp\\offline.bin",
                                    nullptr, 0, nullptr, 0, nullptr);
    std::string trace = ::testing::internal::GetCapturedStderr();
    SetDebugMode(false);
    EXPECT_EQ(result, -1);
    EXPECT_NE(trace.find("fetch failed (0x2f83"), std::string::npos) << trace;
    EXPECT_EQ(GetRemoteFileSize("https://www.qelvari.example/body", 0), 0);
}

} // namespace
