/*
 * Checks the debug trace writer through captured standard error: nothing is written while debug
 * mode is off, otherwise each line gets a bracketed tick count in front. The return value counts
 * only the formatted text, not that prefix. Debug mode is shared state, so each test switches it
 * back off.
 */
#include "util/DebugTrace.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

// Starts capturing standard error on construction; Take ends the capture and returns everything
// written meanwhile.
struct TraceCapture {
    TraceCapture() { ::testing::internal::CaptureStderr(); }
    std::string Take() { return ::testing::internal::GetCapturedStderr(); }
};

TEST(DebugTrace, SilentAndFreeWhenOff) {
    SetDebugMode(false);
    TraceCapture capture;
    EXPECT_EQ(DebugTrace("%s--%s: text\n", "Module", "Operation"), 0);
    EXPECT_EQ(capture.Take(), "");
}

TEST(DebugTrace, PrefixesTheTickCount) {
    SetDebugMode(true);
    TraceCapture capture;
    int produced = DebugTrace("%s--%s: %d\n", "Main", "ExitMe", 42);
    std::string line = capture.Take();
    SetDebugMode(false);
    EXPECT_EQ(produced, static_cast<int>(std::string("Main--ExitMe: 42\n").size()));
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[[0-9]+\]Main--ExitMe: 42\n)"))) << line;
}

TEST(DebugTrace, PassesTextWithoutConversionsUnchanged) {
    SetDebugMode(true);
    TraceCapture capture;
    DebugTrace("call DoModal\n");
    std::string line = capture.Take();
    SetDebugMode(false);
    EXPECT_EQ(line.substr(line.find(']') + 1), "call DoModal\n");
}

// The return value reports all 10000 formatted characters, but the written line, tick prefix
// included, is cut to 4095 bytes and still ends in the text.
TEST(DebugTrace, LongLineIsCutInsideTheBuffer) {
    SetDebugMode(true);
    std::string huge(10000, 'x');
    TraceCapture capture;
    int produced = DebugTrace("%s", huge.c_str());
    std::string line = capture.Take();
    SetDebugMode(false);
    EXPECT_EQ(produced, 10000);
    EXPECT_EQ(line.size(), 4095u); // the buffer less its terminating zero
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line.back(), 'x');
}

} // namespace
