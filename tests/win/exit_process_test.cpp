// Ending the process: at once, with the streams flushed and nothing destroyed.
#include "win/system.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Writes when it is destroyed, as the state record would be torn down under running threads.
struct Witness {
    ~Witness() { std::fputs(" destroyed", stderr); }
};

TEST(ExitProcessDeathTest, FlushesTheStreamsAndDestroysNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static Witness witness;
            std::atexit([] { std::fputs(" exit handler", stderr); });
            static char buffer[256];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::fputs("flushed", stderr);
            win::ExitProcess(3);
        },
        ::testing::ExitedWithCode(3), "^flushed$");
}

} // namespace
