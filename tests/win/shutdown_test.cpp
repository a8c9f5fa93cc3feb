// The shutdown privilege and restart and power-off requests, answered by the machine and
// recorded in its event log; an accepted power-off power-cycles the machine's drives.
#include "support/TestMachine.h"
#include "win/handles.h"
#include "win/machine/drive_firmware.h"
#include "win/machine/machine.h"
#include "win/shutdown.h"
#include "win/system.h"

#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

// Enables (or, with `disableAll`, drops) the process's shutdown privilege; the last error.
win::DWORD AdjustShutdownPrivilege(bool disableAll = false) {
    win::HANDLE token = nullptr;
    EXPECT_TRUE(win::OpenProcessToken(win::GetCurrentProcess(),
                                      win::TOKEN_ADJUST_PRIVILEGES | win::TOKEN_QUERY, &token));
    win::TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = win::SE_PRIVILEGE_ENABLED;
    EXPECT_TRUE(
        win::LookupPrivilegeValueA(nullptr, win::SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid));
    // AdjustTokenPrivileges succeeds even when the machine withholds the privilege, and the last
    // error then tells the cases apart, as ERROR_NOT_ALL_ASSIGNED in the case table below shows.
    EXPECT_TRUE(win::AdjustTokenPrivileges(token, disableAll, &privileges, 0, nullptr, nullptr));
    win::DWORD error = win::GetLastError();
    win::CloseHandle(token);
    return error;
}

TEST(Shutdown, RequestsNeedTheEnabledPrivilege) {
    TestMachine machine;
    // Drops the privilege first, so the restart request below fails for lack of it.
    AdjustShutdownPrivilege(true);
    EXPECT_FALSE(win::ExitWindowsEx(win::EWX_FORCE | win::EWX_REBOOT, 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_PRIVILEGE_NOT_HELD);

    win::HANDLE queryOnly = nullptr;
    ASSERT_TRUE(win::OpenProcessToken(win::GetCurrentProcess(), win::TOKEN_QUERY, &queryOnly));
    win::TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0] = {{19, 0}, win::SE_PRIVILEGE_ENABLED};
    // The token lacks TOKEN_ADJUST_PRIVILEGES, so adjusting it is denied whatever the privilege
    // entry holds.
    EXPECT_FALSE(win::AdjustTokenPrivileges(queryOnly, 0, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    win::CloseHandle(queryOnly);

    win::LUID luid;
    // A privilege name other than the shutdown one is not found.
    EXPECT_FALSE(win::LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &luid));
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_SUCH_PRIVILEGE);
    win::HANDLE token = nullptr;
    // The value is no process handle, so opening its token fails.
    EXPECT_FALSE(win::OpenProcessToken(reinterpret_cast<win::HANDLE>(0x40), 0, &token));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(win::ExitWindowsEx(0, 0)) << "a log-off is no restart or power-off";
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);

    // Only the first request, made without the privilege, is logged; the log-off with bad flags
    // leaves no event.
    auto requests = machine.Events("exit_windows");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["accepted"], false);
    EXPECT_EQ(requests[0]["error"], win::ERROR_PRIVILEGE_NOT_HELD);
}

TEST(Shutdown, TheMachineAnswersAndAPowerOffCyclesTheDrives) {
    // Each case sets whether the machine grants the privilege and whether it refuses the request.
    // It then gives the errors expected from enabling the privilege and from ExitWindowsEx, and
    // the drive revision that should be running afterwards.
    struct Case {
        const char* name;
        bool privilege, refuse;
        unsigned flags;
        win::DWORD adjustError;
        win::DWORD exitError; // 0: accepted
        const char* revisionAfter;
    };
    const unsigned powerOff = win::EWX_FORCE | win::EWX_SHUTDOWN;
    const unsigned restart = win::EWX_FORCE | win::EWX_REBOOT;
    const Case cases[] = {
        {"power off", true, false, powerOff, 0, 0, "R0200000"},
        {"power off flag", true, false, win::EWX_POWEROFF, 0, 0, "R0200000"},
        {"restart", true, false, restart, 0, 0, "R0100000"},
        {"privilege withheld", false, false, powerOff, win::ERROR_NOT_ALL_ASSIGNED,
         win::ERROR_PRIVILEGE_NOT_HELD, "R0100000"},
        {"refused", true, true, powerOff, 0, win::ERROR_ACCESS_DENIED, "R0100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = qzutest::BaseProfile();
        profile["shutdown"] = {{"privilege", c.privilege}, {"refuse", c.refuse}};
        profile["drives"] = {{{"model", "Qelvari QX500 256GB"},
                              {"serial", "S1"},
                              {"revision", "R0100000"},
                              {"sectors", 1000}}};
        TestMachine machine(profile);
        // Sent in the mode that activates at the next power cycle.
        ASSERT_TRUE(win::machine::ChangeDriveFirmware(
            [](win::machine::DriveFirmwareState& s) { s["S1"].pending = "R0200000"; }));
        // Each case starts with the privilege dropped, whatever the previous one left. Dropping it
        // is not logged, as the single privilege event below shows.
        AdjustShutdownPrivilege(true);

        EXPECT_EQ(AdjustShutdownPrivilege(), c.adjustError);
        EXPECT_EQ(win::ExitWindowsEx(c.flags, 0x80020003), c.exitError == 0 ? 1 : 0);
        if (c.exitError) {
            EXPECT_EQ(win::GetLastError(), c.exitError);
        }
        const auto& drive = win::machine::Current()->profile.drives[0];
        // In these cases the pending revision runs only after an accepted power-off, whether by
        // EWX_SHUTDOWN or EWX_POWEROFF. A restart, a withheld privilege or a refusal leaves
        // R0100000 running.
        EXPECT_EQ(win::machine::RunningRevision(drive, win::machine::ReadDriveFirmware()),
                  c.revisionAfter);

        auto privileges = machine.Events("privilege");
        ASSERT_EQ(privileges.size(), 1u);
        EXPECT_EQ(privileges[0]["name"], "SeShutdownPrivilege");
        // The event records whether the privilege came out enabled, so it is false where the
        // machine withholds it.
        EXPECT_EQ(privileges[0]["enabled"], c.privilege);
        auto requests = machine.Events("exit_windows");
        ASSERT_EQ(requests.size(), 1u);
        // Flags with EWX_REBOOT are logged as a restart and the others as a power-off,
        // EWX_POWEROFF included.
        EXPECT_EQ(requests[0]["request"], c.flags & win::EWX_REBOOT ? "restart" : "power off");
        EXPECT_EQ(requests[0]["flags"], c.flags);
        EXPECT_EQ(requests[0]["reason"], 0x80020003u);
        EXPECT_EQ(requests[0]["accepted"], c.exitError == 0);
        EXPECT_EQ(requests[0]["error"], c.exitError);
    }
    // Leaves the privilege dropped for the tests that follow.
    AdjustShutdownPrivilege(true);
}

} // namespace
