// A preparation of a boot-time update killed at several points (a stand-in tool stalls at a
// given command, then the run and the tool are killed): a cancel as a new run makes it, or a new
// preparation and its cancel, leave the machine as it was before. The same for a preparation
// that ran to its end, from a program folder with blanks.
#include "boot/BootFilesFixture.h"
#include "core/UpdaterInfo.h"
#include "support/BootStore.h"
#include "support/ProgramRun.h"
#include "util/Launchers.h"
#include "util/Registry.h"
#include "win/command_line.h"
#include "win/files.h"
#include "win/paths.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qzutest::TestMachine;
using Paths = std::vector<std::string>;

constexpr const char* kFirmware = "C:\\Temp\\R0200000.flu";

// Everything a preparation changes, as the machine shows it.
struct MachineState {
    std::string store, order, runOnce;
    Paths esp, c;
    win::DWORD letters = 0;
    bool operator==(const MachineState&) const = default;
};

void PrintTo(const MachineState& s, std::ostream* out) {
    *out << "letters " << s.letters << "\nRunOnce: " << s.runOnce << "\norder:\n" << s.order
         << "\nstore:\n" << s.store << "\nEFI partition:";
    for (const auto& p : s.esp)
        *out << " " << p;
    *out << "\nC:";
    for (const auto& p : s.c)
        *out << " " << p;
}

MachineState Snapshot(const TestMachine& machine) {
    MachineState s;
    s.store = RunAndCapture("bcdedit.exe /enum all");
    s.order = RunAndCapture("bcdedit.exe /enum {fwbootmgr}");
    s.runOnce = RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE,
                                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                         "QelvariZODUrizavu");
    // The folders a placement made on the partition stay, as on a real one where "EFI\Boot" is
    // shared: only its files count.
    s.esp = qzutest::FolderContents(qzutest::EspFolder(machine));
    std::erase_if(s.esp, [](const std::string& p) { return p.ends_with("/"); });
    s.c = qzutest::FolderContents(qzutest::CFolder(machine));
    s.letters = win::GetLogicalDrives();
    return s;
}

// Changes the machine's profile under the running test (the tools read it at each start).
void SetProfileField(const TestMachine& machine, const std::string& key, const nlohmann::json& v) {
    const std::string path = machine.folder + "/machine.json";
    nlohmann::json profile = nlohmann::json::parse(qzutest::ReadHostFile(path));
    if (v.is_null())
        profile.erase(key);
    else
        profile[key] = v;
    std::ofstream(path) << profile.dump(2);
}

class InterruptedPreparationTest : public ::testing::Test {
  protected:
    void Start(const char* style, const std::string& program) {
        machine.reset();
        machine = qzutest::StartBootMachine(qzutest::BootProfile(style, true), program);
        gpt = std::string(style) == "gpt";
        qzutest::WriteHostFile(machine->Host(kFirmware), "firmware image");
        programFolder = program;
    }
    std::vector<std::string> Driver(const std::vector<std::string>& action) {
        std::vector<std::string> argv{QZU_BOOT_TIME_DRIVER, gpt ? "1" : "0", programFolder};
        argv.insert(argv.end(), action.begin(), action.end());
        return argv;
    }
    std::vector<std::string> Env() const { return {"QZU_MACHINE=" + machine->folder}; }

    // Runs a preparation until `tool` stalls at a command starting with `on`, then kills it and
    // the tool; the profile stalls no more afterwards.
    void KillPreparationAt(const std::string& tool, const std::string& on) {
        SetProfileField(*machine, tool, {{"fail", "stall"}, {"on", on}});
        qzutest::ProgramRun run(Driver({"prepare", "ffu", kFirmware}), Env());
        ASSERT_TRUE(run.Started());
        long stalled = 0;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
             !stalled && std::chrono::steady_clock::now() < end;) {
            for (const auto& e : machine->Events(tool))
                if (e.contains("stalled"))
                    stalled = e["pid"].get<long>();
            if (!stalled && !run.ReadSome(20))
                break;
        }
        ASSERT_NE(stalled, 0) << tool << " never reached " << on << "\n" << run.Output().err;
        ::kill(run.Pid(), SIGKILL);
        ::kill(static_cast<pid_t>(stalled), SIGKILL);
        run.Finish();
        SetProfileField(*machine, tool, nullptr);
    }

    std::unique_ptr<TestMachine> machine;
    bool gpt = true;
    std::string programFolder;
};

TEST_F(InterruptedPreparationTest, ACancelOrTheNextPreparationCleansUpAfterAKilledOne) {
    struct Case {
        const char* name;
        const char* style;
        const char* tool; ///< stalls; null: the preparation runs to its end
        const char* on;
    };
    const Case cases[] = {
        {"EFI partition mounted, files placed", "gpt", "diskpart", "remove"},
        {"entry copied, display order not set yet", "gpt", "bcdedit", "/set {fwbootmgr}"},
        {"prepared: display order changed, RunOnce written", "gpt", nullptr, nullptr},
        {"legacy entry created bare", "mbr", "bcdedit", "/set"},
        {"legacy entry not in the boot sequence yet", "mbr", "bcdedit", "/bootsequence"},
        {"legacy prepared", "mbr", nullptr, nullptr},
    };
    for (const char* next : {"cancel", "prepare-cancel"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", then " + next);
            Start(c.style, qzutest::BuiltProgramFolder());
            const MachineState before = Snapshot(*machine);
            if (c.tool) {
                KillPreparationAt(c.tool, c.on);
            } else {
                qzutest::ProcessResult prepared =
                    qzutest::RunProcess(Driver({"prepare", "ffu", kFirmware}), Env(), 120);
                ASSERT_EQ(prepared.exitCode, 0) << prepared.err;
            }
            ASSERT_NE(Snapshot(*machine), before) << "the preparation changed nothing";

            std::vector<std::string> action{next};
            if (action[0] == "prepare-cancel") {
                action.push_back("ffu");
                action.push_back(kFirmware);
            }
            qzutest::ProcessResult after = qzutest::RunProcess(Driver(action), Env(), 120);
            EXPECT_EQ(after.exitCode, 0) << after.err;
            EXPECT_EQ(Snapshot(*machine), before);
        }
    }
}

TEST_F(InterruptedPreparationTest, AProgramFolderWithBlanksReachesTheCleanupStartAsOneArgument) {
    qzutest::TempFolder folder;
    const std::string program = folder.path + "/Qelvari Tools/ZOD Urizavu";
    fs::create_directories(program);
    fs::copy(std::string(QZU_PROGRAM_DIR) + "/Img", program + "/Img");
    Start("gpt", win::FromHostPath(program) + "\\");
    const MachineState before = Snapshot(*machine);

    qzutest::ProcessResult prepared =
        qzutest::RunProcess(Driver({"prepare", "ffu", kFirmware}), Env(), 120);
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err;
    const std::string exe = programFolder + "qelvari-zod-urizavu";
    const std::string runOnce = Snapshot(*machine).runOnce;
    std::vector<std::string> arguments = win::SplitCommandLine(runOnce);
    ASSERT_EQ(arguments.size(), 3u) << runOnce;
    EXPECT_EQ(arguments[0], exe);
    EXPECT_EQ(arguments[1], "-ICLEAN");
    EXPECT_TRUE(std::regex_match(arguments[2], qzutest::NewEntryIdentifier())) << runOnce;
    EXPECT_TRUE(qzutest::HostExists(qzutest::EspFolder(*machine) + "/EFI/Boot/vmlinuz"));

    qzutest::ProcessResult cancelled = qzutest::RunProcess(Driver({"cancel"}), Env(), 120);
    EXPECT_EQ(cancelled.exitCode, 0) << cancelled.err;
    EXPECT_EQ(Snapshot(*machine), before);
}

} // namespace
