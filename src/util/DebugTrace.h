#pragma once
// The one trace function: printf-style lines to the debugger output, in debug mode only.

/// Switches debug mode (set by the command line; nothing clears it afterwards).
void SetDebugMode(bool on);
bool IsDebugMode();

/// Formats one line behind a "[tick]" prefix into a bounded buffer of 4096 characters and hands it
/// to the debugger output. Returns 0 when debug mode is off, else the length of the expansion.
int DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
