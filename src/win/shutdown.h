#pragma once
// The process token's shutdown privilege and the system's restart and power-off, answered by the
// machine (its profile may withhold the privilege or refuse every request) and recorded in its
// event log. Nothing reaches the host: an accepted request closes the program's windows as
// Windows does when it shuts down, and a power-off power-cycles the machine's drives.
#include "win/types.h"

namespace win {

constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
inline constexpr const char* SE_SHUTDOWN_NAME = "SeShutdownPrivilege";

constexpr DWORD ERROR_NOT_ALL_ASSIGNED = 1300;
constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;
constexpr DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;

constexpr unsigned EWX_SHUTDOWN = 0x00000001;
constexpr unsigned EWX_REBOOT = 0x00000002;
constexpr unsigned EWX_FORCE = 0x00000004;
constexpr unsigned EWX_POWEROFF = 0x00000008;

constexpr DWORD SHTDN_REASON_FLAG_PLANNED = 0x80000000;
constexpr DWORD SHTDN_REASON_MAJOR_OPERATINGSYSTEM = 0x00020000;
constexpr DWORD SHTDN_REASON_MAJOR_SOFTWARE = 0x00030000;
constexpr DWORD SHTDN_REASON_MINOR_INSTALLATION = 0x00000002;
constexpr DWORD SHTDN_REASON_MINOR_UPGRADE = 0x00000003;

struct LUID {
    DWORD LowPart = 0;
    LONG HighPart = 0;
};

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes = 0;
};

/// Header and first privilege; PrivilegeCount entries follow in a larger buffer.
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount = 0;
    LUID_AND_ATTRIBUTES Privileges[1];
};

/// The token of the current process (GetCurrentProcess()), else FALSE with ERROR_INVALID_HANDLE.
/// Close it with CloseHandle.
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
/// The identifier of a privilege on the local system (`systemName` null); the shutdown privilege
/// is the one known, others give FALSE with ERROR_NO_SUCH_PRIVILEGE.
BOOL LookupPrivilegeValueA(const char* systemName, const char* name, LUID* luid);
/// Enables or disables the listed privileges (or disables all), for the whole process. TRUE when
/// the token allows the change (TOKEN_ADJUST_PRIVILEGES, else ERROR_ACCESS_DENIED); then the last
/// error is ERROR_SUCCESS, or ERROR_NOT_ALL_ASSIGNED when the user does not hold one of them.
/// The previous state is not reported: `previous` must be null.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, const TOKEN_PRIVILEGES* newState,
                           DWORD bufferLength, TOKEN_PRIVILEGES* previous, DWORD* returnLength);
/// Asks for a restart (EWX_REBOOT) or a power-off (EWX_SHUTDOWN or EWX_POWEROFF). FALSE with
/// ERROR_PRIVILEGE_NOT_HELD unless the shutdown privilege is enabled, ERROR_ACCESS_DENIED when
/// the machine refuses requests, ERROR_INVALID_PARAMETER for other flags. Once accepted the call
/// returns TRUE and the system goes on by itself: the program's message loop is told to quit.
BOOL ExitWindowsEx(unsigned flags, DWORD reason);

} // namespace win
