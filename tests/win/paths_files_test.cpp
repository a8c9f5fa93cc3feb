#include "support/TestMachine.h"
#include "win/files.h"
#include "win/paths.h"

#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

TEST(Paths, WindowsPathsMapIntoTheMachine) {
    TestMachine machine;
    std::string c = machine.folder + "/volumes/C";
    struct Case {
        const char* windows;
        std::string host;
    };
    for (const Case& k :
         {Case{"C:\\Temp\\x.txt", c + "/Temp/x.txt"}, Case{"c:\\Temp\\\\x.txt", c + "/Temp/x.txt"},
          Case{"C:\\", c + "/"}, Case{"Z:\\usr\\bin", "/usr/bin"}, Case{"Q:\\nothing", ""},
          Case{"\\\\.\\PhysicalDrive0", ""}})
        EXPECT_EQ(win::ToHostPath(k.windows), k.host) << k.windows;
    EXPECT_EQ(win::FromHostPath("/work/main/bin/prog"), "Z:\\work\\main\\bin\\prog");
}

TEST(Files, ErrorsAreTheWindowsOnes) {
    TestMachine machine;
    EXPECT_TRUE(win::CreateDirectoryA("C:\\New", nullptr));
    EXPECT_FALSE(win::CreateDirectoryA("C:\\New", nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(win::CreateDirectoryA("C:\\No\\Parent", nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(win::fopen("C:\\New\\absent.txt", "rb"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::fopen("C:\\Absent\\absent.txt", "rb"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(win::GetFileAttributesA("C:\\New") & win::FILE_ATTRIBUTE_DIRECTORY,
              win::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(win::GetFileAttributesA("C:\\absent"), win::INVALID_FILE_ATTRIBUTES);
}

TEST(Files, TextModeTranslatesLineEnds) {
    TestMachine machine;
    win::FILE* out = win::fopen("C:\\t.txt", "w");
    ASSERT_NE(out, nullptr);
    win::fputs("one\ntwo\n", out);
    win::fclose(out);
    EXPECT_EQ(qzutest::ReadHostFile(machine.Host("C:\\t.txt")), "one\r\ntwo\r\n");
    win::FILE* in = win::fopen("C:\\t.txt", "r");
    char line[16];
    ASSERT_NE(win::fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "one\n");
    // A buffer that ends between CR and LF still gives one line end.
    ASSERT_NE(win::fgets(line, 5, in), nullptr);
    EXPECT_STREQ(line, "two\n");
    EXPECT_EQ(win::fgets(line, sizeof line, in), nullptr);
    win::fclose(in);
    win::FILE* bin = win::fopen("C:\\t.txt", "rb");
    char raw[16] = {};
    EXPECT_EQ(win::fread(raw, 1, sizeof raw, bin), 10u);
    win::fclose(bin);
}

} // namespace
