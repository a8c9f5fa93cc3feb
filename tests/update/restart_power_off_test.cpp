// Restart and power-off requests with the flags and reasons the system is given, their traces,
// and the refused restart's message, read from the machine's event log.
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "ui/CGuiDriver.h"
#include "update/RestartPowerOff.h"
#include "util/DebugTrace.h"

#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

// How the test machine answers a shutdown request. privilege says whether the process gets the
// needed privilege, and refuse says whether the system turns down a request once it is made.
struct Answer {
    const char* name;
    bool privilege, refuse;
};

// Three answers that cover each outcome: accepted, privilege not granted, and refused by the
// system after the request was made.
const Answer kAccepted{"accepted", true, false};
const Answer kWithheld{"privilege withheld", false, false};
const Answer kRefused{"refused", true, true};

// Adds the answer to the base machine profile under the shutdown key.
nlohmann::json Machine(const Answer& answer) {
    auto profile = qzutest::BaseProfile();
    profile["shutdown"] = {{"privilege", answer.privilege}, {"refuse", answer.refuse}};
    return profile;
}

TEST(RestartPowerOff, PowerOffAsksOnlyWithThePrivilege) {
    struct Case {
        Answer answer;
        int result;
        const char* trace; // "" when none
        bool asked;
    };
    // With the privilege withheld, the request is never made, and the privilege call's error is
    // traced. A refused request is made, logged as not accepted, and traced as failed. Only the
    // accepted case leaves the trace empty.
    const Case cases[] = {
        {kAccepted, 1, "", true},
        {kWithheld, 0, "AdjustTokenPrivileges() error = 1300", false},
        {kRefused, 0, "ExitWindowsEx() failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.name);
        TestMachine machine(Machine(c.answer));
        SetDebugMode(true);
        ::testing::internal::CaptureStderr();
        // SystemShutdown returns 1 only when the power-off request was accepted.
        int result = SystemShutdown();
        std::string trace = ::testing::internal::GetCapturedStderr();
        SetDebugMode(false);
        EXPECT_EQ(result, c.result);
        if (*c.trace)
            EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        else
            EXPECT_EQ(trace, "");
        // The machine's event log holds each exit request with its name, the flags and reason it
        // was given, and whether it was accepted.
        auto requests = machine.Events("exit_windows");
        // ASSERT stops the case before requests[0] is indexed when the count is wrong.
        ASSERT_EQ(requests.size(), c.asked ? 1u : 0u);
        if (!c.asked)
            continue;
        EXPECT_EQ(requests[0]["request"], "power off");
        EXPECT_EQ(requests[0]["flags"], 5);
        EXPECT_EQ(requests[0]["reason"], 0x80020003u);
        EXPECT_EQ(requests[0]["accepted"], c.result == 1);
        // The machine tool's show command must print the same request, with flags and reason in
        // hex, followed by its outcome.
        auto show =
            qzutest::RunProcess({QZU_PROGRAM_DIR "/qzu-machine", "show", machine.folder}, {});
        EXPECT_NE(show.out.find(std::string("power off (flags 0x5, reason 0x80020003): ") +
                                (c.result ? "accepted" : "refused")),
                  std::string::npos)
            << show.out;
    }
}

TEST(RestartPowerOff, RefusedRestartShowsMessage21OnPage1) {
    CGuiDriver* gui = CGuiDriver::CreateObject("main.html");
    for (const Answer& answer : {kAccepted, kWithheld, kRefused}) {
        SCOPED_TRACE(answer.name);
        TestMachine machine(Machine(answer));
        g_UpdaterInfo.m_Message_Type = MSG_OLD_REVISION;
        // The page starts each case at 15, so a switch to page 1 is visible.
        gui->m_Progress_Info = 15;
        // Unlike power off, ProceedReboot makes the restart request even without the privilege, so
        // every answer records one request. Only an unaccepted restart switches the message to
        // MSG_RESTART_REFUSED and the page to 1. An accepted one leaves both as they were set.
        ProceedReboot();
        bool refused = !answer.privilege || answer.refuse;
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, refused ? MSG_RESTART_REFUSED : MSG_OLD_REVISION);
        EXPECT_EQ(gui->m_Progress_Info, refused ? 1 : 15);
        auto requests = machine.Events("exit_windows");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["request"], "restart");
        EXPECT_EQ(requests[0]["flags"], 6);
        EXPECT_EQ(requests[0]["reason"], 0x30002);
        EXPECT_EQ(requests[0]["accepted"], !refused);
    }
    // The message type is global, and resetting it keeps the last refused case from leaking into
    // later tests.
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
}

} // namespace
