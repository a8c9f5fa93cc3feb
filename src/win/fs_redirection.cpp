/*
 * Answers the Wow64 redirection switch from the current machine's profile. Each call logs the
 * request with the profile's wow64 flag as its result, then succeeds only on a wow64 profile and
 * otherwise fails with ERROR_INVALID_FUNCTION.
 */
#include "win/machine/machine.h"
#include "win/process.h"

namespace win {
namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

} // namespace

BOOL Wow64DisableWow64FsRedirection(void** oldValue) {
    // A null out pointer fails before anything is logged.
    if (!oldValue)
        return Fail(ERROR_INVALID_PARAMETER);
    bool wow64 = machine::Current()->profile.windows.wow64;
    machine::LogEvent("fs_redirection", {{"switch", "off"}, {"result", wow64}});
    if (!wow64)
        return Fail(ERROR_INVALID_FUNCTION);
    // Paths are never redirected here, so there is no state to keep.
    *oldValue = nullptr;
    return 1;
}

BOOL Wow64RevertWow64FsRedirection(void*) {
    bool wow64 = machine::Current()->profile.windows.wow64;
    machine::LogEvent("fs_redirection", {{"switch", "on"}, {"result", wow64}});
    return wow64 ? 1 : Fail(ERROR_INVALID_FUNCTION);
}

} // namespace win
