#pragma once
#include "win/types.h"

#include <string>

namespace win {

/// Value of a Windows environment variable: the process environment when it holds a Windows
/// form of the value (a drive path), else the machine profile. Names compare without case.
/// Returns the length, or 0 with error 203 when the variable is not set.
DWORD GetEnvironmentVariableA(const std::string& name, std::string& value);

/// Convenience form: the value, or empty.
std::string GetEnv(const std::string& name);

} // namespace win
