// The single-instance guard between real copies of the program on a test machine: a second copy
// brings the first copy's window back and ends, the listener acts on the command word, and a
// copy that was killed does not keep the next start out.
#include "app/InterProcess.h"
#include "core/UpdaterInfo.h"
#include "support/Eventually.h"
#include "support/TestMachine.h"
#include "util/DebugTrace.h"
#include "win/named_objects.h"
#include "win/threads.h"

#include <atomic>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The test program's environment, handed unchanged to the spawned holder.
extern char** environ;

namespace {

// Traced by a copy that finds the shared block already made; its presence marks a copy that gave
// way.
const char* const kAnotherCopyRuns =
    "InterProcess - Init: OpenFileMapping FAILED, An instance of Qelvari ZOD Urizavu is already "
    "running.";
// Prefix of the line a copy traces once its listener thread runs; a copy that gave way must not
// print it.
const char* const kListenerStarted = "InterProcess--Init: THREAD IntercomInstance: ";

qzutest::ProcessResult RunCopy() {
    // Both flags go as one argument string; the trace checks rely on the program finding -DEBUG
    // within it.
    return qzutest::RunProcess({QZU_PROGRAM_FILE, "-TEST -DEBUG"}, {"QZU_HEADLESS=1"});
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Bumped by the guard's callbacks on the listener thread, hence atomic; FirstCopy resets both
// before each use.
std::atomic<int> g_shown{0};
std::atomic<int> g_exits{0};

// The first copy, in this test program. As in the program, its listener outlives Stop, blocked,
// so the guard it reads is the state record's, which lives as long as the test program.
CInterProcess& FirstCopy() {
    g_shown = 0;
    g_exits = 0;
    CInterProcess& guard = g_UpdaterInfo.m_interProcess;
    // The callbacks replace the window and exit actions, so the test counts requests instead of
    // acting on them.
    guard.m_onShowWindow = [] { ++g_shown; };
    guard.m_onExit = [] { ++g_exits; };
    return guard;
}

TEST(SingleInstance, LaterCopiesBringTheFirstBackAndEnd) {
    qzutest::TestMachine machine;
    CInterProcess& first = FirstCopy();
    // Start makes the guard and StartListener runs the thread that answers later copies; both must
    // succeed before any copy runs.
    ASSERT_TRUE(first.Start() && first.StartListener());
    // Two copies in turn, each bringing the window back again, so g_shown goes to 1 and then 2.
    for (int copy = 1; copy <= 2; ++copy) {
        SCOPED_TRACE(copy);
        auto run = RunCopy();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(Has(run.err, kAnotherCopyRuns)) << run.err;
        EXPECT_FALSE(Has(run.err, kListenerStarted)) << run.err;
        EXPECT_FALSE(Has(run.err, "call DoModal")) << "the second copy went on starting";
        EXPECT_TRUE(Has(run.err, "Main--ExitMe: ExitMe Done...")) << run.err;
        // The show request is handled on the listener thread, possibly after the copy has ended,
        // so the count is awaited rather than read once.
        EXPECT_TRUE(qzutest::Eventually([copy] { return g_shown == copy; }));
    }
    EXPECT_TRUE(machine.MessageBoxTexts().empty());
    // No copy asked the first copy to exit.
    EXPECT_EQ(g_exits.load(), 0);
    first.Stop();
}

TEST(SingleInstance, ListenerActsOnTheCommandWord) {
    struct Case {
        uint32_t command;
        bool exits;
    };
    // Only 7 shows the window; 0, 8 and 0x07000000, which holds 7 in its top byte instead of its
    // bottom one, all make the listener exit.
    const Case cases[] = {{7, false}, {0, true}, {8, true}, {0x07000000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        qzutest::TestMachine machine;
        CInterProcess& first = FirstCopy();
        ASSERT_TRUE(first.Start() && first.StartListener());
        // Opened before the command is sent so the exit signal cannot be missed; opening fails if
        // Start made no such event.
        win::HANDLE done = win::OpenEventA(win::SYNCHRONIZE, 0, "QelvariZODUrizavuDone");
        ASSERT_NE(done, nullptr);
        ASSERT_TRUE(qzutest::SendToRunningCopy(c.command));
        if (c.exits) {
            EXPECT_EQ(win::WaitForSingleObject(done, 5000), win::WAIT_OBJECT_0);
            EXPECT_TRUE(qzutest::Eventually([] { return g_exits == 1; }));
            // After an exit the listener thread itself ends, so its handle becomes signalled.
            EXPECT_EQ(win::WaitForSingleObject(first.m_hListenerThread, 5000), win::WAIT_OBJECT_0)
                << "the listener ends after the exit";
        } else {
            EXPECT_TRUE(qzutest::Eventually([] { return g_shown == 1; }));
            // Waits 100 ms for a stray exit signal that a show command must not give.
            EXPECT_EQ(win::WaitForSingleObject(done, 100), win::WAIT_TIMEOUT);
            // A zero wait only polls: the thread must still be alive, waiting for the next
            // command.
            EXPECT_EQ(win::WaitForSingleObject(first.m_hListenerThread, 0), win::WAIT_TIMEOUT)
                << "the listener waits for the next command";
        }
        EXPECT_EQ(g_shown.load(), c.exits ? 0 : 1);
        EXPECT_EQ(g_exits.load(), c.exits ? 1 : 0);
        win::CloseHandle(done);
        first.Stop();
    }
}

TEST(SingleInstance, ListenerWithoutAGuardEndsAtOnce) {
    SetDebugMode(true);
    ::testing::internal::CaptureStderr();
    // With a null guard the thread routine returns 0 at once; debug mode is on so its failure line
    // reaches the captured standard error.
    EXPECT_EQ(CInterProcess::IntercomInstance(nullptr), 0u);
    std::string trace = ::testing::internal::GetCapturedStderr();
    // Switched off again so later tests in this program run with the trace silent.
    SetDebugMode(false);
    EXPECT_TRUE(Has(trace, "InterProcess - IntercomInstance: FAILED to start Intercommunication\n"))
        << trace;
}

TEST(SingleInstance, SharedMemoryThatCannotBeMadeIsShownToTheUser) {
    qzutest::TestMachine machine;
    // An event holding the block's name makes its creation fail, as on Windows.
    win::HANDLE squatter = win::CreateEventA(nullptr, 0, 0, "QelvariZODUrizavuSharedMem");
    ASSERT_NE(squatter, nullptr);
    auto run = RunCopy();
    EXPECT_EQ(run.exitCode, 0);
    // The copy traces the failed creation with its error code and stops before the window.
    EXPECT_TRUE(Has(run.err, "InterProcess - Init: CreateFileMapping FAILED, err: 6\n")) << run.err;
    EXPECT_FALSE(Has(run.err, "call DoModal"));
    std::vector<nlohmann::json> boxes;
    for (const auto& e : machine.Events())
        if (e.value("kind", "") == "messagebox")
            boxes.push_back(e);
    // Exactly one message box, with this text, caption and type, is what the user is shown.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].value("text", ""), "Create File Mapping FAILED.");
    EXPECT_EQ(boxes[0].value("caption", ""), "ZOD Urizavu");
    EXPECT_EQ(boxes[0].value("type", 0u), 0x10u);
    win::CloseHandle(squatter);
}

// A copy that holds the guard until it is killed.
class HolderProcess {
  public:
    HolderProcess() {
        int out[2];
        // On a pipe failure both fields stay -1: Kill then does nothing and the destructor closes
        // nothing.
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe's write end becomes the child's standard output, and the read end is closed in
        // the child so only the parent holds it.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(QZU_GUARD_HOLDER), nullptr};
        // On a spawn failure m_pid becomes -1 so Kill skips it; the parent's write end is still
        // closed below, so FirstLine sees end of file.
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    ~HolderProcess() {
        Kill();
        if (m_out >= 0)
            ::close(m_out);
    }

    /// What the holder printed within five seconds, up to its first line end.
    std::string FirstLine() {
        std::string line;
        char c = 0;
        pollfd fd{m_out, POLLIN, 0};
        // Reads one byte at a time so nothing past the first newline is taken; each byte waits up
        // to five seconds, and a timeout, error or end of file ends the line early.
        while (line.find('\n') == std::string::npos && ::poll(&fd, 1, 5000) > 0 &&
               ::read(m_out, &c, 1) == 1)
            line += c;
        return line;
    }

    void Kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // Reset so the destructor's later Kill does nothing.
        m_pid = -1;
    }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
};

TEST(SingleInstance, KilledCopyDoesNotKeepTheNextStartOut) {
    qzutest::TestMachine machine;
    HolderProcess holder;
    // The holder prints this once it holds the guard, so the copy started next is sure to find it
    // held.
    ASSERT_EQ(holder.FirstLine(), "guard running\n");
    auto whileHeld = RunCopy();
    EXPECT_TRUE(Has(whileHeld.err, kAnotherCopyRuns)) << whileHeld.err;

    holder.Kill();
    // Two starts in a row after the kill: the second also shows that a copy which ended normally
    // leaves the guard free.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        qzutest::ProgramRun started({QZU_PROGRAM_FILE, "-TEST -DEBUG"}, {"QZU_HEADLESS=1"});
        auto run = qzutest::EndOnceWindowIsUp(started);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(Has(run.err, kAnotherCopyRuns)) << run.err;
        EXPECT_TRUE(Has(run.err, kListenerStarted)) << run.err;
        EXPECT_TRUE(Has(run.err, "call DoModal")) << run.err;
    }
    EXPECT_TRUE(machine.MessageBoxTexts().empty());
}

TEST(SingleInstance, SecondProgramBringsTheFirstProgramsWindowBack) {
    qzutest::TestMachine machine;
    qzutest::ProgramRun first({QZU_PROGRAM_FILE, "-TEST -DEBUG"}, {"QZU_HEADLESS=1"});
    // Waits until the first copy's window is shown, so the second finds it fully started.
    ASSERT_TRUE(first.WaitForError("HTMLDriver--Show end")) << first.Output().err;
    auto second = RunCopy();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(Has(second.err, kAnotherCopyRuns)) << second.err;
    EXPECT_FALSE(Has(second.err, "call DoModal")) << "the second copy went on starting";
    // The first copy's listener must trace the request from the second before the first is ended.
    EXPECT_TRUE(first.WaitForError("InterProcess--IntercomInstance: Received event Ready"))
        << first.Output().err;
    auto run = qzutest::EndRunningCopy(first);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "DoModal() end retcode = 18")) << run.err;
    EXPECT_TRUE(machine.MessageBoxTexts().empty());
}

} // namespace
