// The batch-file command runner with the cmd.exe stand-in and a real tool in the machine's
// System32 folder: results and trace lines, time-outs, markers, the nine words of the batch file,
// refused commands, and the forced removal of a folder.
#include "support/Eventually.h"
#include "support/LaunchTool.h"
#include "support/TestMachine.h"
#include "support/Traced.h"
#include "util/CommandRunner.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qzutest::HostExists;
using qzutest::TestMachine;

// Each test gets a fresh TestMachine with the tool placed in its System32 folder, so a bare
// "qzutool" at the start of a command line is found there.
class CommandRunner : public ::testing::Test {
  protected:
    CommandRunner() { qzutest::InstallInSystem32(machine, "qzutool.exe"); }

    // Maps a name in the machine's C:\Temp to its host path; the runner keeps its batch file and
    // its ~done.ok or ~done.err marker there.
    std::string Temp(const std::string& name) const { return machine.Host("C:\\Temp\\" + name); }
    // True once all three of the runner's work files are gone; every finished run is expected to
    // leave none of them behind.
    bool NoFilesLeft() const {
        return !HostExists(Temp("~done.ok")) && !HostExists(Temp("~done.err")) &&
               !HostExists(Temp("~tmpcmd.bat"));
    }

    TestMachine machine;
};

using Clock = std::chrono::steady_clock;

// The exit code of the command, not the launch, picks the result: exit 0 gives 1 and "command OK",
// exit 2 gives 0 and "command Error", and with a time-out of 5 the first poll is traced as
// "waiting 1".
TEST_F(CommandRunner, ExitCodeDecidesAndNothingStays) {
    struct Case {
        const char* command;
        int expected;
        const char* line;
    };
    for (const Case& c :
         {Case{"qzutool fail x 0", 1, "---> command OK: 'qzutool fail x 0'\n"},
          Case{"qzutool fail x 2", 0, "---> command Error: 'qzutool fail x 2'\n"}}) {
        SCOPED_TRACE(c.command);
        int result = -1;
        std::string trace =
            qzutest::Traced([&] { result = RunBatchCommand(c.command, true, 5, false); });
        EXPECT_EQ(result, c.expected);
        EXPECT_NE(trace.find("---> waiting 1 for '" + std::string(c.command) + "'\n"),
                  std::string::npos)
            << trace;
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
        EXPECT_TRUE(NoFilesLeft());
    }
    // Only the first run is checked in detail: the batch file is launched with the command as its
    // parameters after a leading blank, and show 0 keeps the window hidden.
    auto runs = machine.Events("shellexecute");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["file"], "C:\\Temp/~tmpcmd.bat");
    EXPECT_EQ(runs[0]["parameters"], " qzutool fail x 0");
    EXPECT_EQ(runs[0]["show"], 0);
}

// With a time-out of 1 the runner polls up to 20 times, never a 21st, and at least 1000 ms pass
// before it reports 0 and a Timeout line; it neither stops the command nor removes the batch file,
// so the 2500 ms sleep ends later and its ~done.ok marker appears.
TEST_F(CommandRunner, TimeOutLeavesTheBatchFileAndTheCommandRunning) {
    const std::string done = Temp("slept");
    const std::string command = "qzutool sleep 2500 " + done;
    int result = -1;
    auto start = Clock::now();
    std::string trace = qzutest::Traced([&] { result = RunBatchCommand(command, true, 1, false); });
    auto took = Clock::now() - start;
    EXPECT_EQ(result, 0);
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_NE(trace.find("---> waiting 20 for"), std::string::npos);
    EXPECT_EQ(trace.find("---> waiting 21 for"), std::string::npos);
    EXPECT_NE(trace.find("---> command Timeout: '" + command + "'\n"), std::string::npos) << trace;
    EXPECT_TRUE(HostExists(Temp("~tmpcmd.bat")));
    EXPECT_FALSE(HostExists(done)) << "never stopped, still running";
    EXPECT_TRUE(qzutest::Eventually([&] { return HostExists(Temp("~done.ok")); }));
    EXPECT_TRUE(HostExists(done));
}

// A time-out of 0 skips polling entirely and reports Timeout at once, while the command still runs
// to its end and leaves its marker.
TEST_F(CommandRunner, TimeOutOfZeroMakesNoPoll) {
    int result = -1;
    std::string trace =
        qzutest::Traced([&] { result = RunBatchCommand("qzutool fail x 0", true, 0, false); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(trace.find("---> waiting"), std::string::npos) << trace;
    EXPECT_NE(trace.find("---> command Timeout: 'qzutool fail x 0'\n"), std::string::npos);
    EXPECT_TRUE(qzutest::Eventually([&] { return HostExists(Temp("~done.ok")); }));
}

// Without waiting the result is 1 as soon as the command starts, even though its exit code of 3
// later leaves a ~done.err marker.
TEST_F(CommandRunner, WithoutWaitingAFailureLaterStillGivesOne) {
    int result = -1;
    std::string trace =
        qzutest::Traced([&] { result = RunBatchCommand("qzutool fail x 3", false, 5, false); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(trace.find("---> command run exit without waiting: 'qzutool fail x 3'\n"),
              std::string::npos);
    EXPECT_TRUE(qzutest::Eventually([&] { return HostExists(Temp("~done.err")); }));
}

// A read-only marker left from an earlier run must not decide the result: with a stale ~done.err a
// succeeding command still gives 1, with a stale ~done.ok a failing one gives 0, and the stale
// files are removed as well.
TEST_F(CommandRunner, LeftoverMarkersDoNotCount) {
    for (const char* marker : {"~done.ok", "~done.err"}) {
        SCOPED_TRACE(marker);
        qzutest::WriteHostFile(Temp(marker), "left\r\n");
        fs::permissions(Temp(marker), fs::perms::owner_write, fs::perm_options::remove);
        bool succeeds = std::string(marker) == "~done.err";
        EXPECT_EQ(
            RunBatchCommand(succeeds ? "qzutool fail x 0" : "qzutool fail x 1", true, 5, false),
            succeeds ? 1 : 0);
        EXPECT_TRUE(NoFilesLeft());
    }
}

// Only nine words reach the tool: qzutool, args, "a b" kept as one word, and w4 to w9, so w10 and
// w11 are dropped. A visible run is launched with show 5 instead of 0.
TEST_F(CommandRunner, RunsTheFirstNineWordsWithQuotedBlanksKept) {
    std::string out;
    ::testing::internal::CaptureStdout();
    // Visible: the interpreter shares our output, and its closing pause reads no key.
    int result = RunBatchCommand("qzutool args \"a b\" w4 w5 w6 w7 w8 w9 w10 w11", true, 5, true);
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("[a b]\n[w4]\n[w5]\n[w6]\n[w7]\n[w8]\n[w9]\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("[w10]"), std::string::npos) << out;
    EXPECT_NE(out.find("Press any key to continue"), std::string::npos);
    EXPECT_EQ(machine.Events("shellexecute").at(0)["show"], 5);
}

// The slow run starts first and the failing one 100 ms later, so both are in flight together, yet
// each returns its own result and no work file remains afterwards.
TEST_F(CommandRunner, ConcurrentRunsKeepTheirOwnMarkers) {
    int slow = -1, failing = -1;
    std::thread first(
        [&] { slow = RunBatchCommand("qzutool sleep 400 " + Temp("slow"), true, 5, false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::thread second([&] { failing = RunBatchCommand("qzutool fail x 4", true, 5, false); });
    first.join();
    second.join();
    EXPECT_EQ(slow, 1);
    EXPECT_EQ(failing, 0);
    EXPECT_TRUE(NoFilesLeft());
}

// "qzutool fail " is 13 characters, so 4095 - 13 - 2 x's plus " 0" make exactly 4095, which still
// runs; one more character is refused with 0 before anything is launched.
TEST_F(CommandRunner, RefusesWhatItCannotRunWhole) {
    const std::string prefix = "qzutool fail ";
    std::string fits = prefix + std::string(MAX_BATCH_COMMAND - prefix.size() - 2, 'x') + " 0";
    ASSERT_EQ(fits.size(), 4095u);
    EXPECT_EQ(RunBatchCommand(fits, true, 5, false), 1);
    std::string tooLong = fits + "0";
    int result = -1;
    std::string trace = qzutest::Traced([&] { result = RunBatchCommand(tooLong, true, 5, false); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(trace.find("---> command refused, 4096 characters is over 4095"), std::string::npos);
    EXPECT_EQ(machine.Events("shellexecute").size(), 1u) << "nothing started for the long one";

    // A folder where the batch file goes: it cannot be written.
    fs::create_directory(Temp("~tmpcmd.bat"));
    trace = qzutest::Traced([&] { result = RunBatchCommand("qzutool fail x 0", true, 5, false); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(trace.find("---> cannot write the batch file 'C:\\Temp/~tmpcmd.bat'"),
              std::string::npos)
        << trace;
    // The launch count still stands at the single launch of the 4095-character command.
    EXPECT_EQ(machine.Events("shellexecute").size(), 1u);
}

// Removal takes read-only files in nested folders and a folder name with blanks, leaves the
// sibling file in C:\Temp alone and returns 1; a second call finds nothing and returns 0.
TEST_F(CommandRunner, ForceRemoveDirectoryTakesReadOnlyFilesAndBlanks) {
    const std::string folder = "C:\\Temp\\iso with blanks";
    qzutest::WriteHostFile(machine.Host(folder + "\\EFI\\Boot\\vmlinuz"), "kernel");
    qzutest::WriteHostFile(machine.Host(folder + "\\grldr"), "loader");
    for (const char* file : {"\\EFI\\Boot\\vmlinuz", "\\grldr"})
        fs::permissions(machine.Host(folder + file), fs::perms::owner_write,
                        fs::perm_options::remove);
    qzutest::WriteHostFile(Temp("keep"), "beside it");
    int result = -1;
    std::string trace = qzutest::Traced([&] { result = forceRemoveDirectory(folder, false); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(trace.find("forceRemoveDirectory ('" + folder + "')"), std::string::npos);
    EXPECT_FALSE(HostExists(machine.Host(folder)));
    EXPECT_TRUE(HostExists(Temp("keep")));
    EXPECT_EQ(forceRemoveDirectory(folder, false), 0) << "nothing left to remove";
}

} // namespace
