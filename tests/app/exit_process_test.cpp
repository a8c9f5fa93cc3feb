// The program ending while its threads run: ExitMe with a scan inside a slow engine, called by
// one thread or by two at once. Each case runs in a child process (this test program started
// again in a child role) on a test machine, so it can end as the program ends.
#include "app/CommandLine.h"
#include "app/Startup.h"
#include "core/UpdaterInfo.h"
#include "support/SlowEngine.h"
#include "support/TestMachine.h"
#include "util/DebugTrace.h"
#include "win/system.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr const char* kRoleVariable = "QZU_EXIT_ROLE";
const std::string kWork = "C:\\Temp\\QelvariZODUrizavu\\";

// The child: starts as the program does, with the trace on, then starts a scan and waits until
// the scan is inside the engine.
void StartWithAScanInsideTheEngine() {
    CheckArguments("-DEBUG -TEST");
    ReadProgramPath();
    if (!MainInit())
        win::ExitProcess(90);
    qzutest::SlowDownRecordReads(g_UpdaterInfo.m_engine, 300);
    if (!g_UpdaterInfo.m_engine.runDeviceScanThread())
        win::ExitProcess(91);
    while (qzutest::SlowRecordReads::begun == 0)
        win::Sleep(1);
}

void CallExitMe(const char* who) {
    DebugTrace("exit test: %s calls ExitMe\n", who);
    ExitMe();
    DebugTrace("exit test: %s returned from ExitMe\n", who);
}

// Both threads call ExitMe at the same moment.
void CallFromTwoThreads() {
    std::atomic<int> ready{0};
    auto call = [&ready](const char* who) {
        ++ready;
        while (ready < 2)
            std::this_thread::yield();
        CallExitMe(who);
    };
    std::thread listener(call, "listener");
    call("window thread");
    listener.join();
}

void PlayRole(const std::string& role) {
    StartWithAScanInsideTheEngine();
    if (role == "one thread") {
        CallExitMe("window thread");
    } else if (role == "two threads") {
        CallFromTwoThreads();
    } else if (role == "two threads, window open") {
        g_UpdaterInfo.m_bIsMainWinOpen = 1;
        CallFromTwoThreads();
        // As WinMain's caller ends once the window has quit.
        win::ExitProcess(0);
    }
    win::ExitProcess(92); // ExitMe came back though no window was open
}

class ChildRole : public ::testing::Environment {
  public:
    void SetUp() override {
        if (const char* role = std::getenv(kRoleVariable))
            PlayRole(role);
    }
};

[[maybe_unused]] ::testing::Environment* const g_childRole =
    ::testing::AddGlobalTestEnvironment(new ChildRole);

nlohmann::json FourDrives() {
    nlohmann::json p = qzutest::BaseProfile();
    for (int i = 0; i < 4; ++i)
        p["drives"].push_back({{"model", "Qelvari QX500 256GB"},
                               {"serial", "S" + std::to_string(i)},
                               {"revision", "R0100000"},
                               {"sectors", 500118192},
                               {"number", i}});
    return p;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Tick count of the trace line holding `what`; -1 when there is none.
long long TickOf(const std::string& trace, const std::string& what) {
    size_t at = trace.find(what);
    if (at == std::string::npos)
        return -1;
    size_t open = trace.rfind('[', at);
    return open == std::string::npos ? -1 : std::atoll(trace.c_str() + open + 1);
}

TEST(Exit, WhileTheScanIsInsideTheEngine) {
    struct Case {
        const char* role;
        size_t returns; // callers that come back from ExitMe
    };
    for (const Case& c :
         {Case{"one thread", 0}, Case{"two threads", 0}, Case{"two threads, window open", 2}}) {
        SCOPED_TRACE(c.role);
        qzutest::TestMachine machine(FourDrives());
        // The role plays when the environments are set up, which needs a test to run.
        auto run = qzutest::RunProcess({"/proc/self/exe", "--gtest_filter=Exit.*"},
                                       {std::string(kRoleVariable) + "=" + c.role});
        const std::string& trace = run.err;
        EXPECT_EQ(run.exitCode, 0) << trace;
        EXPECT_EQ(trace.find("Sanitizer"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("runtime error"), std::string::npos) << trace;
        EXPECT_EQ(Count(trace, "Main--ExitMe: Language Clean"), 1u) << trace;
        EXPECT_EQ(Count(trace, "Main--ExitMe: ExitMe Done..."), 1u) << trace;
        size_t scanEnd = trace.find("end Engine::ScanThread()");
        ASSERT_NE(scanEnd, std::string::npos) << trace;
        EXPECT_LT(scanEnd, trace.find("Engine - ReleaseEngine: library Released."))
            << "the engine went while the scan ran";
        long long called = TickOf(trace, "calls ExitMe"), done = TickOf(trace, "ExitMe Done...");
        EXPECT_LT(done - called, 2000) << "the scanning message's 4 s are cut short";
        EXPECT_EQ(Count(trace, "returned from ExitMe"), c.returns);
        if (c.returns > 0) {
            EXPECT_GT(trace.find("returned from ExitMe"), trace.find("ExitMe Done..."))
                << "the second caller came back before the first was done";
        }
        EXPECT_FALSE(qzutest::HostExists(machine.Host(kWork + "engine.dll")));
    }
}

} // namespace
