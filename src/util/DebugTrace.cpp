/*
 * Debug-mode trace output: a process-wide flag gates DebugTrace, which stamps each line with the
 * tick count and sends it to the debugger.
 */
#include "util/DebugTrace.h"

#include "win/debug.h"
#include "win/system.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<bool> g_debugMode{false};
constexpr int kLineSize = 4096;
} // namespace

void SetDebugMode(bool on) {
    g_debugMode.store(on, std::memory_order_relaxed);
}
bool IsDebugMode() {
    return g_debugMode.load(std::memory_order_relaxed);
}

int DebugTrace(const char* format, ...) {
    if (!IsDebugMode())
        return 0;
    char line[kLineSize];
    // The prefix takes a few characters of the 4096; the message gets the rest.
    int prefix = std::snprintf(line, sizeof line, "[%u]", win::GetTickCount());
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the buffer; a longer expansion is cut.
    int produced =
        std::vsnprintf(line + prefix, sizeof line - static_cast<size_t>(prefix), format, args);
    va_end(args);
    win::OutputDebugStringA(line);
    return produced;
}
