#pragma once
// The engine's own debug output (engShowDebugLog): lines on standard error while switched on.

namespace engine {

void SetDebugLog(bool on);
/// Writes one "engine: ..." line when the debug output is on.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace engine
