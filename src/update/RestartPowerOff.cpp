/*
 * Asks Windows for a forced restart or power-off. Both first enable the shutdown privilege in the
 * process token and then call ExitWindowsEx, which returns once the request is accepted. A refused
 * restart is shown on the main window, while a refused power-off is only traced and reported as 0.
 */
#include "update/RestartPowerOff.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "util/DebugTrace.h"
#include "win/handles.h"
#include "win/shutdown.h"
#include "win/system.h"

namespace {

constexpr unsigned kRestartFlags = win::EWX_FORCE | win::EWX_REBOOT;
constexpr win::DWORD kRestartReason =
    win::SHTDN_REASON_MAJOR_SOFTWARE | win::SHTDN_REASON_MINOR_INSTALLATION;
constexpr unsigned kPowerOffFlags = win::EWX_FORCE | win::EWX_SHUTDOWN;
constexpr win::DWORD kPowerOffReason = win::SHTDN_REASON_FLAG_PLANNED |
                                       win::SHTDN_REASON_MAJOR_OPERATINGSYSTEM |
                                       win::SHTDN_REASON_MINOR_UPGRADE;
// Pins the combined flag and reason values, so a change in the win wrappers' constants stops the
// build.
static_assert(kRestartFlags == 6 && kRestartReason == 0x30002);
static_assert(kPowerOffFlags == 5 && kPowerOffReason == 0x80020003);

// Enables the shutdown privilege in the process token. False when the token cannot be opened;
// otherwise the last error tells whether the privilege was granted (0) or not.
bool EnableShutdownPrivilege() {
    win::HANDLE token = nullptr;
    if (!win::OpenProcessToken(win::GetCurrentProcess(),
                               win::TOKEN_ADJUST_PRIVILEGES | win::TOKEN_QUERY, &token))
        return false;
    win::TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = win::SE_PRIVILEGE_ENABLED;
    win::LookupPrivilegeValueA(nullptr, win::SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
    win::AdjustTokenPrivileges(token, 0, &privileges, 0, nullptr, nullptr);
    // AdjustTokenPrivileges can succeed without granting the privilege, so only the last error
    // tells. It is saved before CloseHandle and set again afterwards, so the caller reads it.
    win::DWORD granted = win::GetLastError();
    win::CloseHandle(token);
    win::SetLastError(granted);
    return true;
}

} // namespace

void ProceedReboot() {
    EnableShutdownPrivilege();
    if (win::ExitWindowsEx(kRestartFlags, kRestartReason))
        return;
    // Set before the window is drawn, so page 1 shows the refusal.
    g_UpdaterInfo.m_Message_Type = MSG_RESTART_REFUSED;
    if (t_GuiMainWnd)
        t_GuiMainWnd->ShowMainWin(1);
}

int SystemShutdown() {
    if (!EnableShutdownPrivilege()) {
        DebugTrace("can't OpenProcessToken()");
        return 0;
    }
    // Nonzero means the privilege was not granted, so ExitWindowsEx is not tried.
    if (win::DWORD error = win::GetLastError(); error != 0) {
        DebugTrace("AdjustTokenPrivileges() error = %d", static_cast<int>(error));
        return 0;
    }
    if (!win::ExitWindowsEx(kPowerOffFlags, kPowerOffReason)) {
        DebugTrace("ExitWindowsEx() failed");
        return 0;
    }
    return 1;
}
