// The program run as a process on test machines: every start-up failure shows its message and
// leaves no work file behind.
#include "support/TestMachine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qzutest::TestMachine;

const char* const kWorkFiles[] = {"QelUpdater.cfg", "qelupdater.PRO", "update.flu", "engine.dll"};

qzutest::ProcessResult RunProgram(const std::string& arguments) {
    std::vector<std::string> argv{QZU_PROGRAM_FILE};
    if (!arguments.empty())
        argv.push_back(arguments);
    return qzutest::RunProcess(argv, {"QZU_HEADLESS=1"});
}

void ExpectNoWorkFiles(const TestMachine& machine, const std::string& folder) {
    for (const char* name : kWorkFiles)
        EXPECT_FALSE(qzutest::HostExists(machine.Host(folder + name))) << name;
}

struct FailureCase {
    const char* name;
    void (*change)(nlohmann::json& profile);
    const char* message;
};

const FailureCase kFailures[] = {
    {"NotAdministrator", [](nlohmann::json& p) { p["user"]["administrator"] = false; },
     "You need to have Administrative rights to use the ZOD Urizavu."},
    {"BrowserTooOld",
     [](nlohmann::json& p) {
         p["registry"]["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer"] = {
             {"Version", "7.0.5730.13"}};
     },
     "Internet Explorer version 8.0 or newer must be installed. Please install IE8.0 or newer and "
     "try again"},
    {"NoBrowser",
     [](nlohmann::json& p) {
         p["registry"].erase("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer");
     },
     "Internet Explorer version 8.0 or newer must be installed. Please install IE8.0 or newer and "
     "try again"},
    {"NoWorkFolder",
     [](nlohmann::json& p) {
         p["environment"]["TEMP"] = "Q:\\Temp";
         p["environment"]["SystemDrive"] = "Q:";
     },
     "\nQelvari ZOD Urizavu cannot create TMP folder.\n\nSystem Error\n"},
};

class StartupFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartupFailure, ShowsItsMessageAndEnds) {
    auto profile = qzutest::BaseProfile();
    GetParam().change(profile);
    TestMachine machine(profile);
    auto run = RunProgram("-DEBUG");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(machine.MessageBoxTexts(), std::vector<std::string>{GetParam().message});
    EXPECT_NE(run.err.find("Main--ExitMe: ExitMe Done..."), std::string::npos) << run.err;
    ExpectNoWorkFiles(machine, "C:\\Temp\\QelvariZODUrizavu\\");
}

INSTANTIATE_TEST_SUITE_P(Machines, StartupFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, EngineThatCannotBeWrittenStopsTheStart) {
    TestMachine machine;
    // A folder where the engine file should go makes its writing fail.
    std::string work = machine.Host("C:\\Temp\\QelvariZODUrizavu");
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((work + "/engine.dll").c_str(), 0700), 0);
    auto run = RunProgram("-DEBUG");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(
        machine.MessageBoxTexts(),
        std::vector<std::string>{"\nQelvari ZOD Urizavu cannot load Engine.\n\nSystem Error\n"});
}

TEST(Startup, ProgramWithoutPayloadStopsAfterLoadingTheEngine) {
    TestMachine machine;
    auto run = RunProgram("-debug");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(
        machine.MessageBoxTexts(),
        std::vector<std::string>{"\nThis application does not contain firmware update files.\n"});
    EXPECT_NE(run.err.find("Engine - LoadEngine: Succeeded to load library."), std::string::npos)
        << run.err;
    ExpectNoWorkFiles(machine, "C:\\Temp\\QelvariZODUrizavu\\");
}

TEST(Startup, TestModeSkipsThePayload) {
    TestMachine machine;
    auto run = RunProgram("-TEST -DEBUG");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(machine.MessageBoxTexts().empty());
    EXPECT_EQ(run.err.find("extractDataFiles()"), std::string::npos);
    EXPECT_NE(run.err.find("call DoModal"), std::string::npos) << run.err;
    ExpectNoWorkFiles(machine, "C:\\Temp\\QelvariZODUrizavu\\");
}

TEST(Startup, TraceIsSilentWithoutDebug) {
    TestMachine machine;
    auto run = RunProgram("-TEST");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
}

TEST(Startup, BrokenProfileStopsWithOneLineNamingTheField) {
    qzutest::TempFolder folder;
    auto profile = qzutest::BaseProfile();
    profile["windows"].erase("major");
    qzutest::WriteHostFile(folder.path + "/machine.json", profile.dump());
    auto run =
        qzutest::RunProcess({QZU_PROGRAM_FILE}, {"QZU_HEADLESS=1", "QZU_MACHINE=" + folder.path});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.err, "qelvari-zod-urizavu: " + folder.path +
                           "/machine.json: field 'windows.major': missing\n");
    EXPECT_FALSE(qzutest::HostExists(folder.path + "/state/events.jsonl"));
}

} // namespace
