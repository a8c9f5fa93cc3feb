// The shell's "open" verb on local files: a batch file runs through the interpreter stand-in in
// the folder given; any other file is refused.
#include "support/Eventually.h"
#include "support/TestMachine.h"
#include "win/shell.h"

#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

TEST(Shell, OpensBatchFilesOnly) {
    TestMachine machine;
    qzutest::WriteHostFile(machine.Host("C:\\Temp\\run me.bat"),
                           "echo %1 %2>\"out put.txt\"\r\nrmdir /S /Q %3\r\n");
    qzutest::WriteHostFile(machine.Host("C:\\Temp\\gone\\file"), "x");
    qzutest::WriteHostFile(machine.Host("C:\\Temp\\tool.exe"), "not run");
    // The arguments start with a space and keep the quotes around two words, which the batch
    // file's echo writes out as they are. The relative output name lands in C:\Temp, the folder
    // given.
    EXPECT_GT(win::ShellExecuteA(nullptr, "open", "C:\\Temp\\run me.bat",
                                 " one \"two words\" C:\\Temp\\gone", "C:\\Temp", win::SW_HIDE),
              32);
    // The batch runs on its own, so the test polls. Since rmdir is its last line, the output file
    // is already written once the folder is gone.
    EXPECT_TRUE(
        qzutest::Eventually([&] { return !qzutest::HostExists(machine.Host("C:\\Temp\\gone")); }));
    EXPECT_EQ(qzutest::ReadHostFile(machine.Host("C:\\Temp\\out put.txt")),
              "one \"two words\"\r\n");

    EXPECT_EQ(win::ShellExecuteA(nullptr, "open", "C:\\Temp\\none.bat", "", "", win::SW_HIDE),
              win::SE_ERR_FNF);
    EXPECT_EQ(win::ShellExecuteA(nullptr, "open", "C:\\Temp\\tool.exe", "", "", win::SW_HIDE),
              win::SE_ERR_NOASSOC);
    EXPECT_EQ(win::ShellExecuteA(nullptr, "print", "C:\\Temp\\run me.bat", "", "", win::SW_HIDE),
              win::SE_ERR_NOASSOC);
    // Refused calls are logged too: four calls give four events.
    EXPECT_EQ(machine.Events("shellexecute").size(), 4u);
}

} // namespace
