#include "win/debug.h"

#include <cstring>
#include <unistd.h>

namespace win {

void OutputDebugStringA(const char* text) {
    if (!text)
        return;
    // One write call keeps a line whole when threads trace at the same time.
    size_t len = std::strlen(text);
    while (len > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

} // namespace win
