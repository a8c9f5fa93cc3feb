/*
 * Reads an environment variable from the process first, then from the current machine's profile,
 * and sets the last error either way.
 */
#include "win/environment.h"

#include "win/machine/machine.h"

#include <cctype>
#include <cstdlib>

namespace win {
namespace {

// A letter followed by a colon: "C:\Users" passes and "/home/x" does not, so a host-style value in
// the process environment falls through to the profile.
bool LooksWindows(const char* value) {
    return value && std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == ':';
}

} // namespace

DWORD GetEnvironmentVariableA(const std::string& name, std::string& value) {
    if (const char* own = std::getenv(name.c_str()); LooksWindows(own)) {
        value = own;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(value.size());
    }
    if (const std::string* v = machine::EnvironmentValue(machine::Current()->profile, name)) {
        value = *v;
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(value.size());
    }
    value.clear();
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
}

std::string GetEnv(const std::string& name) {
    std::string value;
    // The error is dropped, so an unset variable and an empty one both give "".
    GetEnvironmentVariableA(name, value);
    return value;
}

} // namespace win
