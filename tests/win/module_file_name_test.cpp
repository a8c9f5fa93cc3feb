// The program's own path, cut as Windows cuts it when the caller's buffer is too small.
#include "support/TestMachine.h"
#include "win/modules.h"

#include <gtest/gtest.h>

namespace {

TEST(Modules, ProgramPathIsCutAndReportedAsWindowsDoes) {
    qzutest::TestMachine machine;
    std::string full;
    // A 4096-character buffer first gives the full path and its length n. Every case below is
    // sized from n, so the checks hold whatever the path's actual length.
    win::DWORD length = win::GetModuleFileNameA(nullptr, full, 4096);
    // More than 3 characters are needed so that the 3-slot case really cuts the path.
    ASSERT_GT(length, 3u);
    ASSERT_EQ(length, full.size());
    struct Case {
        const char* name;
        win::DWORD size;
        win::DWORD result;
        std::string path;
        win::DWORD error;
    };
    const win::DWORD n = length;
    // With n = 10: size 11 gives 10 and the whole path. Size 10 also gives 10 but only 9
    // characters, since the last slot holds the terminator. Size 3 gives 3 and 2 characters. Size
    // 0 gives 0 and an empty string.
    const Case cases[] = {
        {"room for the path and its end", n + 1, n, full, win::ERROR_SUCCESS},
        {"one short: the end does not fit", n, n, full.substr(0, n - 1),
         win::ERROR_INSUFFICIENT_BUFFER},
        {"much too small", 3, 3, full.substr(0, 2), win::ERROR_INSUFFICIENT_BUFFER},
        {"no room at all", 0, 0, "", win::ERROR_INSUFFICIENT_BUFFER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "left over" and 12345 are preset so each check shows that the call itself overwrote the
        // string and set the last error, ERROR_SUCCESS included.
        std::string path = "left over";
        win::SetLastError(12345);
        EXPECT_EQ(win::GetModuleFileNameA(nullptr, path, c.size), c.result);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(win::GetLastError(), c.error);
    }
}

} // namespace
