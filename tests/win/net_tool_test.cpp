// The "net" stand-in of the machine's System32 folder: services stopped and started in the
// machine's state, refusals as the real tool words them, each command in the event log.
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "util/Launchers.h"
#include "win/machine/services.h"

#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

// Two services with known states, ExpressCache running and Spooler stopped, which each step below
// changes or checks.
nlohmann::json WithServices() {
    auto profile = qzutest::BaseProfile();
    profile["services"] = {{"ExpressCache", "running"}, {"Spooler", "stopped"}};
    return profile;
}

// Runs the tool by its host path in the program folder's system32, not through a Windows search
// for the name.
qzutest::ProcessResult Net(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{QZU_PROGRAM_DIR "/system32/net.exe"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return qzutest::RunProcess(argv, {});
}

TEST(NetTool, StopsAndStartsTheMachineServices) {
    TestMachine machine(WithServices());
    struct Step {
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    };
    // Steps run in order, each on the state the previous one left. The service name and the verb
    // match without case, but the reply uses the stored spelling. Exit codes are 0 when done, 2
    // when refused and 1 for bad syntax. The first bare "start" lists nothing because ExpressCache
    // is stopped, and the second lists it.
    const Step steps[] = {
        {{"stop", "ExpressCache"}, 0, "The ExpressCache service was stopped successfully."},
        {{"stop", "expresscache"}, 2, "The ExpressCache service is not started."},
        {{"start"}, 0, "These Windows services are started:\n\n\nThe command completed"},
        {{"start", "ExpressCache"}, 0, "The ExpressCache service was started successfully."},
        {{"START", "ExpressCache"}, 2, "The requested service has already been started."},
        {{"stop", "NoSuchService"}, 2, "The service name is invalid."},
        {{"start"}, 0, "started:\n\n   ExpressCache\n\nThe command completed successfully."},
        {{"pause", "ExpressCache"}, 1, "The syntax of this command is:"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.arguments[0] +
                     (step.arguments.size() > 1 ? " " + step.arguments[1] : ""));
        auto run = Net(step.arguments);
        EXPECT_EQ(run.exitCode, step.exitCode) << run.out << run.err;
        EXPECT_NE(run.out.find(step.says), std::string::npos) << run.out;
    }
    // The stop and later start bring ExpressCache back to running, and Spooler is never touched.
    EXPECT_EQ(
        win::machine::ServiceStates(*win::machine::Current()),
        (std::map<std::string, std::string>{{"ExpressCache", "running"}, {"Spooler", "stopped"}}));
    std::vector<std::string> results;
    // Five events show that only commands naming a service are logged: neither listing nor "pause"
    // appears. Each name keeps the spelling typed, as "expresscache" does.
    for (const auto& e : machine.Events("service"))
        results.push_back(e["command"].get<std::string>() + " " + e["name"].get<std::string>() +
                          ": " + e["result"].get<std::string>());
    EXPECT_EQ(results, (std::vector<std::string>{
                           "stop ExpressCache: stopped", "stop expresscache: not started",
                           "start ExpressCache: running", "start ExpressCache: already running",
                           "stop NoSuchService: no such service"}));
}

// A non-administrator is refused with exit code 2, and the service keeps its state.
TEST(NetTool, OnlyAnAdministratorChangesAService) {
    auto profile = WithServices();
    profile["user"]["administrator"] = false;
    TestMachine machine(profile);
    auto run = Net({"stop", "ExpressCache"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("Access is denied."), std::string::npos) << run.out;
    EXPECT_EQ(win::machine::ServiceStates(*win::machine::Current())["ExpressCache"], "running");
}

TEST(NetTool, IsFoundInSystem32ByItsName) {
    TestMachine machine(WithServices());
    // The bare name "net", with no folder or extension, must reach the System32 tool. The stopped
    // state afterwards proves that copy ran.
    EXPECT_NE(RunHidden("net stop ExpressCache", nullptr), 0);
    EXPECT_EQ(win::machine::ServiceStates(*win::machine::Current())["ExpressCache"], "stopped");
    EXPECT_NE(RunAndCapture("net start").find("These Windows services are started:"),
              std::string::npos);
}

} // namespace
