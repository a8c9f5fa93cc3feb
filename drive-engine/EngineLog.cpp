#include "EngineLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace engine {
namespace {
std::atomic<bool> g_on{false};
}

void SetDebugLog(bool on) {
    g_on.store(on);
}

void Log(const char* format, ...) {
    if (!g_on.load())
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // One write per line keeps lines of parallel callers whole.
    std::fprintf(stderr, "engine: %s\n", line);
}

} // namespace engine
