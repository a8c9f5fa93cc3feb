/*
 * Token handles carry only the access mask they were opened with. The enabled state of the
 * shutdown privilege is one process-wide flag shared by every token. The expected order is
 * OpenProcessToken with TOKEN_ADJUST_PRIVILEGES, then LookupPrivilegeValueA for the identifier,
 * then AdjustTokenPrivileges to enable it, and finally ExitWindowsEx. ExitWindowsEx checks the
 * profile's privilege again, so enabling the flag alone is not enough. An accepted power-off
 * power-cycles the machine's drives, and any accepted request posts a quit to the message loop
 * when the program has windows.
 */
#include "win/shutdown.h"

#include "win/handles.h"
#include "win/machine/drive_firmware.h"
#include "win/machine/machine.h"
#include "win/messages.h"
#include "win/system.h"
#include "win/window_internal.h"

#include <atomic>
#include <cstring>

namespace win {
namespace {

// The low part handed out by LookupPrivilegeValueA and matched by AdjustTokenPrivileges, with a
// high part of 0.
constexpr DWORD kShutdownPrivilege = 19;

// Whether the process enabled the shutdown privilege in its token; it counts only while the
// machine's user holds the privilege.
std::atomic<bool> g_shutdownEnabled{false};

class TokenObject : public KernelObject {
  public:
    explicit TokenObject(DWORD access) : access(access) {}
    const DWORD access;
};

// Sets the last error and returns FALSE, so each failure path is a single return.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

} // namespace

BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
    if (!token)
        return Fail(ERROR_INVALID_PARAMETER);
    // Only the pseudo-handle from GetCurrentProcess is accepted. Each call makes a new token
    // handle.
    if (process != GetCurrentProcess())
        return Fail(ERROR_INVALID_HANDLE);
    *token = NewHandle(std::make_shared<TokenObject>(access));
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL LookupPrivilegeValueA(const char* systemName, const char* name, LUID* luid) {
    // A non-null system name is refused: only the local system is known.
    if (!luid || !name || systemName)
        return Fail(ERROR_INVALID_PARAMETER);
    if (std::strcmp(name, SE_SHUTDOWN_NAME) != 0)
        return Fail(ERROR_NO_SUCH_PRIVILEGE);
    *luid = LUID{kShutdownPrivilege, 0};
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, const TOKEN_PRIVILEGES* newState, DWORD,
                           TOKEN_PRIVILEGES* previous, DWORD*) {
    auto object = ObjectOf<TokenObject>(token);
    // A handle that is no token gives FALSE with no error set here.
    if (!object)
        return 0;
    if (!(object->access & TOKEN_ADJUST_PRIVILEGES))
        return Fail(ERROR_ACCESS_DENIED);
    // Refused before any change, so the flag stays as it was.
    if (previous)
        return Fail(ERROR_NOT_SUPPORTED);
    // Disabling all ignores `newState` entirely.
    if (disableAll) {
        g_shutdownEnabled = false;
        SetLastError(ERROR_SUCCESS);
        return 1;
    }
    if (!newState)
        return Fail(ERROR_INVALID_PARAMETER);
    const bool held = machine::Current()->profile.shutdown.privilege;
    bool allAssigned = true;
    // Entries past the first lie beyond the struct, in the caller's larger buffer. When the
    // shutdown privilege appears twice, the last entry wins: {19, enabled} followed by {19, 0}
    // leaves it disabled.
    for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& p = newState->Privileges[i];
        // An unknown identifier, or a user without the privilege, skips the entry and leaves the
        // flag unchanged. The call still returns TRUE, with ERROR_NOT_ALL_ASSIGNED as the last
        // error.
        if (p.Luid.LowPart != kShutdownPrivilege || p.Luid.HighPart != 0 || !held) {
            allAssigned = false;
            continue;
        }
        g_shutdownEnabled = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    machine::LogEvent("privilege", {{"name", SE_SHUTDOWN_NAME},
                                    {"enabled", g_shutdownEnabled.load()},
                                    {"all_assigned", allAssigned}});
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return 1;
}

BOOL ExitWindowsEx(unsigned flags, DWORD reason) {
    // Exactly one kind must be asked for. Flags 0, EWX_FORCE alone, or EWX_REBOOT with
    // EWX_SHUTDOWN are refused, while EWX_REBOOT | EWX_FORCE is a restart.
    const bool restart = flags & EWX_REBOOT;
    const bool powerOff = flags & (EWX_SHUTDOWN | EWX_POWEROFF);
    if (restart == powerOff)
        return Fail(ERROR_INVALID_PARAMETER);
    const auto& shutdown = machine::Current()->profile.shutdown;
    DWORD error = ERROR_SUCCESS;
    // Checked before the machine's refusal, so a caller without the privilege gets
    // ERROR_PRIVILEGE_NOT_HELD even from a machine that refuses everything.
    if (!g_shutdownEnabled || !shutdown.privilege)
        error = ERROR_PRIVILEGE_NOT_HELD;
    else if (shutdown.refuse)
        error = ERROR_ACCESS_DENIED;
    // Logged whether accepted or not, with the error that the call is about to return.
    machine::LogEvent("exit_windows", {{"request", restart ? "restart" : "power off"},
                                       {"flags", flags},
                                       {"reason", reason},
                                       {"accepted", error == ERROR_SUCCESS},
                                       {"error", error}});
    if (error != ERROR_SUCCESS)
        return Fail(error);
    // Drives stay powered through a restart; a power-off cycles them.
    if (powerOff)
        machine::PowerCycle();
    // The session ends: a program with windows leaves its message loop, whatever page it shows.
    if (!detail::ToplevelWidgets().empty())
        PostQuitMessage(0);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

} // namespace win
