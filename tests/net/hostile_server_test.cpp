// Transfers against servers that never let go or send too much: a total deadline ends a trickle
// that the idle bound never sees, and a body over its bound is refused and leaves nothing.
#include "NetFixture.h"

#include <chrono>
#include <functional>

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

struct TrickleCase {
    const char* name;
    std::function<int64_t()> run;
    int64_t result;
    std::string trace;
};

int64_t DownloadFrom(int port) {
    return downloadObjectFromUrlToFile("http://www.qelvari.example:" + std::to_string(port) +
                                           "/list.xml",
                                       kTarget, nullptr, 0, nullptr, 0, nullptr);
}

TEST_F(NetFixture, ATrickleEndsAtTheDeadline) {
    // Every step comes well within the idle bound; the whole would take ten seconds.
    SetDownloadReceiveTimeout(1000);
    SetDownloadDeadline(1500);
    const std::string head = "http://www.qelvari.example:" + std::to_string(kTrickleHeadPort);
    const TrickleCase cases[] = {
        {"a body a byte at a time", [] { return DownloadFrom(kTrickleBodyPort); }, -1,
         "ERROR: exception while downloading from http[/s]"},
        {"a head a line at a time", [] { return DownloadFrom(kTrickleHeadPort); }, -1,
         "fetch failed (0x2ee2 : The operation timed out)"},
        {"the size behind a head a line at a time",
         [head] { return GetRemoteFileSize(head + "/list.xml", 0); }, 0,
         "internet access exception: fetch failed\n"},
    };
    for (const TrickleCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureTrace();
        auto start = Clock::now();
        int64_t result = c.run();
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::string trace = Trace();
        EXPECT_EQ(result, c.result);
        EXPECT_GE(seconds, 1.4);
        EXPECT_LT(seconds, 4.0);
        EXPECT_EQ(ReadTarget(), "<missing>");
        EXPECT_FALSE(PartialLeft());
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
    }
}

TEST_F(NetFixture, ABodyOverItsBoundIsRefusedAndLeavesNothing) {
    const std::string base = "https://www.qelvari.example";
    const std::pair<const char*, std::string> cases[] = {
        {"the length announced is over it", base + "/body"},
        {"no length announced", base + "/chunked"},
    };
    for (const auto& [name, url] : cases) {
        SCOPED_TRACE(name);
        CaptureTrace();
        int result = downloadObjectFromUrlToFile(url, kTarget, nullptr, 0, nullptr, 0, nullptr,
                                                 kBodySize - 1);
        std::string trace = Trace();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(ReadTarget(), "<missing>");
        EXPECT_FALSE(PartialLeft());
        EXPECT_NE(trace.find("is larger than 99999 bytes"), std::string::npos) << trace;
        // Exactly at the bound it comes whole.
        EXPECT_EQ(
            downloadObjectFromUrlToFile(url, kTarget, nullptr, 0, nullptr, 0, nullptr, kBodySize),
            0);
        EXPECT_EQ(ReadTarget(), Pattern(kBodySize));
        std::filesystem::remove(TargetHost());
    }
}

} // namespace
