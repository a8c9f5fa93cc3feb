// The program run as a process on test machines: every start-up failure shows its message and
// leaves no work file behind.
#include "support/TestMachine.h"
#include "win/paths.h"
#include "win/types.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qzutest::TestMachine;

// The four files an extraction writes; kAllWorkFiles adds the two XML lists that the ExitMe test
// also plants.
const char* const kWorkFiles[] = {"QelUpdater.cfg", "qelupdater.PRO", "update.flu", "engine.dll"};
const char* const kAllWorkFiles[] = {"lista_devices.xml", "device_capabilities.xml",
                                     "QelUpdater.cfg",    "qelupdater.PRO",
                                     "update.flu",        "engine.dll"};
const std::string kRelease = QZU_PROGRAM_DIR "/qelvari-zod-urizavu-demo";

std::vector<std::string> ProgramWith(const std::string& arguments) {
    // Arguments pass as one string, so "-TEST -DEBUG" reaches the program as a single argument; an
    // empty string adds none.
    std::vector<std::string> argv{QZU_PROGRAM_FILE};
    if (!arguments.empty())
        argv.push_back(arguments);
    return argv;
}

// A start that stops before the window.
qzutest::ProcessResult RunProgram(const std::string& arguments) {
    return qzutest::RunProcess(ProgramWith(arguments), {"QZU_HEADLESS=1"});
}

// A start that opens the window: ended, once the window is up, as another copy ends it.
qzutest::ProcessResult RunToTheWindow(const std::string& arguments) {
    qzutest::ProgramRun run(ProgramWith(arguments), {"QZU_HEADLESS=1"});
    // EndOnceWindowIsUp is used only with -DEBUG, since without it the program traces nothing, as
    // TraceIsSilentWithoutDebug checks; other runs go through EndRunningCopy.
    return arguments.find("DEBUG") != std::string::npos ? qzutest::EndOnceWindowIsUp(run)
                                                        : qzutest::EndRunningCopy(run);
}

void ExpectNoWorkFiles(const TestMachine& machine, const std::string& folder) {
    for (const char* name : kWorkFiles)
        EXPECT_FALSE(qzutest::HostExists(machine.Host(folder + name))) << name;
}

struct FailureCase {
    const char* name;
    // Edits the base machine profile before a machine is made from it.
    void (*change)(nlohmann::json& profile);
    const char* message;
};

// One case for each start-up check; each machine differs from the base profile only by its change.
const FailureCase kFailures[] = {
    {"NotAdministrator", [](nlohmann::json& p) { p["user"]["administrator"] = false; },
     "You need to have Administrative rights to use the ZOD Urizavu."},
    {"BrowserTooOld",
     [](nlohmann::json& p) {
         // A version below 8 is set under the browser's registry key.
         p["registry"]["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer"] = {
             {"Version", "7.0.5730.13"}};
     },
     "Internet Explorer version 8.0 or newer must be installed. Please install IE8.0 or newer and "
     "try again"},
    {"NoBrowser",
     [](nlohmann::json& p) {
         // Removing the key altogether gives the same message as a version that is too old.
         p["registry"].erase("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer");
     },
     "Internet Explorer version 8.0 or newer must be installed. Please install IE8.0 or newer and "
     "try again"},
    {"NoWorkFolder",
     [](nlohmann::json& p) {
         // TEMP and the system drive both point at a drive the machine lacks, so neither place for
         // the work folder can be made.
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
    // Each failure shows exactly its own message box and no other, yet the process still exits 0
    // through ExitMe.
    EXPECT_EQ(machine.MessageBoxTexts(), std::vector<std::string>{GetParam().message});
    EXPECT_NE(run.err.find("Main--ExitMe: ExitMe Done..."), std::string::npos) << run.err;
    // No work file may remain, whether or not the failure came before extraction.
    ExpectNoWorkFiles(machine, "C:\\Temp\\QelvariZODUrizavu\\");
}

// Test names come from the case names, as in
// Machines/StartupFailure.ShowsItsMessageAndEnds/NoBrowser.
INSTANTIATE_TEST_SUITE_P(Machines, StartupFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, EngineThatCannotBeWrittenStopsTheStart) {
    TestMachine machine;
    // A folder where the engine file should go makes its writing fail.
    std::string work = machine.Host("C:\\Temp\\QelvariZODUrizavu");
    // The work folder is made private first; a folder writable by others would fail the start
    // earlier with another message, as the ExitMe test shows.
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
    // Lower-case -debug must still turn the trace on, since the load line checked below comes from
    // it.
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
    auto run = RunToTheWindow("-TEST -DEBUG");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(machine.MessageBoxTexts().empty());
    EXPECT_EQ(run.err.find("extractDataFiles()"), std::string::npos);
    EXPECT_NE(run.err.find("call DoModal"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("DoModal() end retcode = 18"), std::string::npos)
        << "the window quits for ExitMe\n"
        << run.err;
    EXPECT_NE(run.err.find("Main: WinMain() end"), std::string::npos) << run.err;
    ExpectNoWorkFiles(machine, "C:\\Temp\\QelvariZODUrizavu\\");
}

TEST(Startup, TraceIsSilentWithoutDebug) {
    TestMachine machine;
    auto run = RunToTheWindow("-TEST");
    EXPECT_EQ(run.exitCode, 0);
    // Without -DEBUG standard error is wholly empty, not just free of trace lines.
    EXPECT_EQ(run.err, "");
}

TEST(Startup, BrokenProfileStopsWithOneLineNamingTheField) {
    qzutest::TempFolder folder;
    auto profile = qzutest::BaseProfile();
    // With windows.major gone the profile is broken; the program must stop with a non-zero exit
    // before writing any machine state.
    profile["windows"].erase("major");
    qzutest::WriteHostFile(folder.path + "/machine.json", profile.dump());
    auto run =
        qzutest::RunProcess({QZU_PROGRAM_FILE}, {"QZU_HEADLESS=1", "QZU_MACHINE=" + folder.path});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.err, "qelvari-zod-urizavu: " + folder.path +
                           "/machine.json: field 'windows.major': missing\n");
    // The event log under state is not even created.
    EXPECT_FALSE(qzutest::HostExists(folder.path + "/state/events.jsonl"));
}

TEST(Startup, ExitMeDeletesTheWorkFilesOnlyInAPrivateFolder) {
    struct Case {
        const char* name;
        mode_t mode; // of the work folders under TEMP and under the system drive
        std::vector<std::string> messages;
        bool workFilesDeleted;
    };
    // With 0700 folders all six planted work files go and bystander.txt stays; with 0777 the start
    // fails and every file is kept.
    const Case cases[] = {
        {"private: the six go, a bystander stays", 0700, {}, true},
        {"writable by others: nothing is deleted",
         0777,
         {"\nQelvari ZOD Urizavu cannot create TMP folder.\n\nSystem Error\n"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine;
        const std::string folders[] = {"C:\\Temp\\QelvariZODUrizavu\\", "C:\\QelvariZODUrizavu\\"};
        for (const std::string& folder : folders) {
            for (const char* name : kAllWorkFiles)
                qzutest::WriteHostFile(machine.Host(folder + name), "left by an earlier run");
            qzutest::WriteHostFile(machine.Host(folder + "bystander.txt"), "not ours to delete");
            ASSERT_EQ(::chmod(machine.Host(folder).c_str(), c.mode), 0);
        }
        // The failing case stops before any window, so it is run to its end rather than ended once
        // the window is up.
        auto run = c.messages.empty() ? RunToTheWindow("-TEST -DEBUG") : RunProgram("-TEST -DEBUG");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(machine.MessageBoxTexts(), c.messages);
        // Only the folder under TEMP is checked for the work files and the bystander.
        for (const char* name : kAllWorkFiles)
            EXPECT_EQ(qzutest::HostExists(machine.Host(folders[0] + name)), !c.workFilesDeleted)
                << name;
        EXPECT_TRUE(qzutest::HostExists(machine.Host(folders[0] + "bystander.txt")));
    }
}

TEST(Startup, EngineThatIsWrittenButDoesNotLoadStopsTheStart) {
    TestMachine machine;
    // The work folder on a file system that runs no code, as a TEMP mounted "noexec": the
    // library is written and the loader refuses it. The mount lives in the child's own mount
    // namespace and goes with it.
    std::string temp = machine.Host("C:\\Temp");
    // $1 is the host path of C:\Temp, passed as a positional argument so the script needs no
    // quoting of its own.
    const std::string mount = "mount -t tmpfs -o noexec,mode=0755 qzu-noexec \"$1\"";
    // A mount alone first, as a probe: where unshare or mount is refused, the test is skipped
    // rather than failed.
    auto probe = qzutest::RunProcess(
        {"/usr/bin/unshare", "--mount", "--", "/bin/sh", "-c", mount, "sh", temp}, {});
    if (probe.exitCode != 0)
        GTEST_SKIP() << "no private mount namespace here: " << probe.err;
    // The mount and the program share one private namespace; exec replaces the shell, so the exit
    // code is the program's own.
    auto run = qzutest::RunProcess({"/usr/bin/unshare", "--mount", "--", "/bin/sh", "-c",
                                    mount + " && exec \"$2\" -DEBUG", "sh", temp, QZU_PROGRAM_FILE},
                                   {"QZU_HEADLESS=1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(
        machine.MessageBoxTexts(),
        std::vector<std::string>{"\nQelvari ZOD Urizavu cannot load Engine.\n\nSystem Error\n"});
    EXPECT_NE(run.err.find("Engine - LoadEngine: Failed to load library."), std::string::npos)
        << run.err;
}

TEST(Startup, ProgramPathLongerThanWindowsReadsNoOtherFile) {
    TestMachine machine;
    qzutest::TempFolder base;
    // A 120-character folder name makes the path long while leaving room, checked below, for part
    // of a file name within the first 259 characters.
    std::string folder = base.path + "/" + std::string(120, 'f');
    std::filesystem::create_directories(folder);
    // The program's Windows path is 300 characters; Windows cuts it to 259, which names a
    // release lying beside it.
    std::string winFolder = win::FromHostPath(folder) + "\\";
    // At least one character of name must fit before the cut at MAX_PATH - 1.
    ASSERT_LT(winFolder.size() + 1, win::MAX_PATH - 1);
    // Worked: with a 150-character Windows folder, the name is 150 q's for a total of 300, and
    // cutName is its first 109, so folder plus cutName is 259 characters.
    std::string name(300 - winFolder.size(), 'q');
    std::string cutName = name.substr(0, win::MAX_PATH - 1 - winFolder.size());
    std::filesystem::copy_file(QZU_PROGRAM_FILE, folder + "/" + name);
    // The demo release, which carries a payload, lies at the cut path; had the program opened that
    // file, a CFG line would appear in the trace.
    std::filesystem::copy_file(kRelease, folder + "/" + cutName);

    auto run = qzutest::RunProcess({folder + "/" + name, "-DEBUG"}, {"QZU_HEADLESS=1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(
        machine.MessageBoxTexts(),
        std::vector<std::string>{"\nThis application does not contain firmware update files.\n"});
    // The program reports its own path as unreadable and so finds no payload, rather than opening
    // the release at the cut path.
    EXPECT_NE(run.err.find("the program path is not readable"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("CFG : "), std::string::npos) << "another file read as the program's";
}

} // namespace
