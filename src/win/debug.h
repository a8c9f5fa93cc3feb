#pragma once
#include <string>

namespace win {
/// Hands one line to the debugger output: standard error, written whole.
void OutputDebugStringA(const char* text);
} // namespace win
