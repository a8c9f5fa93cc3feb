// The disk scripts against the machine's diskpart stand-in: the EFI system partition mounted on
// a free letter and unmounted, disks taken online and offline, the rescan script, the device tree
// re-enumerated, and no script left behind or taken from a folder others can write.
#include "boot/DiskScripts.h"
#include "boot/EfiPartition.h"
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "util/Files.h"
#include "win/files.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

// Every partition here has 4096 sectors. An empty letter means none, and folder is the host folder
// behind the volume, as the probe check against volumes/esp shows.
nlohmann::json Part(const std::string& kind, const std::string& letter = "",
                    const std::string& folder = "") {
    return {{"kind", kind}, {"sectors", 4096}, {"letter", letter}, {"folder", folder}};
}

nlohmann::json Disk(int number, const std::string& style, nlohmann::json parts) {
    return {{"number", number}, {"style", style}, {"partitions", std::move(parts)}};
}

// C: on the given disks (the first holds the volume's folder), each with `parts` before it.
nlohmann::json Profile(std::vector<nlohmann::json> disks, const std::string& temp = "C:\\Temp") {
    auto profile = qzutest::BaseProfile();
    profile["disks"] = std::move(disks);
    profile["environment"]["TEMP"] = temp;
    return profile;
}

// Collects the command of each diskpart event in order across every run since the machine started,
// so later checks also see the commands of earlier calls; events with no command are skipped.
std::vector<std::string> DiskpartCommands(const TestMachine& machine) {
    std::vector<std::string> commands;
    for (const auto& e : machine.Events("diskpart"))
        if (e.contains("command"))
            commands.push_back(e["command"]);
    return commands;
}

// The work folder under TEMP as the program makes it, and the state record pointing at it.
class DiskScriptsTest : public ::testing::Test {
  protected:
    // The old machine is destroyed before the new one is built. An ASSERT failing here only
    // returns from Start. m_strTmpPath ends in a backslash, so script names are appended to it
    // directly.
    void Start(const nlohmann::json& profile, const std::string& temp = "C:\\Temp") {
        machine.reset();
        machine = std::make_unique<TestMachine>(profile);
        work = temp + "\\QelvariZODUrizavu\\";
        ASSERT_TRUE(MakePrivateFolder(work));
        g_UpdaterInfo.m_strTmpPath = work;
        g_UpdaterInfo.m_strSystemRoot = "C:\\";
    }
    void TearDown() override { g_UpdaterInfo.m_strTmpPath.clear(); }
    // efiscr00.txt is the script the mount and unmount runs use; each test expects it deleted once
    // diskpart has ended.
    bool ScriptLeft() const { return qzutest::HostExists(machine->Host(work + "efiscr00.txt")); }

    std::unique_ptr<TestMachine> machine;
    std::string work;
};

TEST_F(DiskScriptsTest, MountGivesTheEfiPartitionAFreeLetterAndUnmountTakesItBack) {
    // Every disk has an EFI partition, and each disk but 0 also has a basic partition lettered C
    // with no folder; the expected script still selects disk 0, the disk that holds the folder of
    // C:.
    std::vector<nlohmann::json> eleven;
    for (int n = 0; n < 11; ++n)
        eleven.push_back(Disk(
            n, "gpt",
            n == 0 ? nlohmann::json{Part("efi", "", "volumes/esp"), Part("basic", "C", "volumes/C")}
                   : nlohmann::json{Part("efi", "", "volumes/other"), Part("basic", "C")}));
    struct Case {
        const char* name;
        nlohmann::json profile;
        std::string temp;
        char letter;
        char second; ///< of a mount while the first letter is held
        std::vector<std::string> script;
    };
    // Letters go to the first free one: in the MBR case A: is held by a partition, so the first
    // mount gets B. The second mount finds A and B held and C used by the system volume, so it
    // gets D.
    const Case cases[] = {
        {"GPT, EFI first",
         qzutest::BaseProfile(),
         "C:\\Temp",
         'A',
         'B',
         {"select disk 0", "select part 1", "assign letter=A", "exit"}},
        {"GPT on disk 1, EFI third",
         Profile({Disk(0, "gpt", {Part("basic", "D", "volumes/D")}),
                  Disk(1, "gpt",
                       {Part("msr"), Part("basic", "C", "volumes/C"),
                        Part("efi", "", "volumes/esp")})}),
         "C:\\Temp",
         'A',
         'B',
         {"select disk 1", "select part 3", "assign letter=A", "exit"}},
        {"MBR, type 0xEF second, A: taken",
         Profile({Disk(0, "mbr",
                       {Part("basic", "C", "volumes/C"), Part("efi", "", "volumes/esp"),
                        Part("basic", "A", "volumes/A")})}),
         "C:\\Temp",
         'B',
         'D',
         {"select disk 0", "select part 2", "assign letter=B", "exit"}},
        {"volume on eleven disks: disk 0",
         Profile(eleven),
         "C:\\Temp",
         'A',
         'B',
         {"select disk 0", "select part 1", "assign letter=A", "exit"}},
        {"work folder path with blanks",
         qzutest::BaseProfile(),
         "C:\\Temp Dir\\\"x\"",
         'A',
         'B',
         {"select disk 0", "select part 1", "assign letter=A", "exit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's TEMP goes into a copy of the profile, and the same path goes to Start, so the
        // work folder lies under it.
        auto profile = c.profile;
        profile["environment"]["TEMP"] = c.temp;
        Start(profile, c.temp);
        const std::string esp = machine->folder + "/volumes/esp";

        // MountEFIPart returns the letter it assigned, or 0 when it mounted nothing.
        char letter = MountEFIPart();
        ASSERT_EQ(letter, c.letter);
        EXPECT_EQ(DiskpartCommands(*machine), c.script);
        EXPECT_FALSE(ScriptLeft());
        // The letter reaches the partition's files at once.
        const std::string probe = std::string(1, letter) + ":\\probe";
        win::FILE* file = win::fopen(probe, "wb");
        ASSERT_NE(file, nullptr);
        win::fclose(file);
        EXPECT_TRUE(qzutest::HostExists(esp + "/probe"));

        // A second mount while the first letter is held takes the next one.
        char second = MountEFIPart();
        EXPECT_EQ(second, c.second);

        // Each unmount is its own diskpart run ending in "exit", so the last "remove letter=" is
        // second from the end; the ASSERT_GE below guards that index.
        EXPECT_EQ(UnmountEFIPart(letter), 1);
        EXPECT_EQ(UnmountEFIPart(second), 1);
        EXPECT_EQ(win::fopen(probe, "rb"), nullptr) << "the letter is gone";
        std::vector<std::string> commands = DiskpartCommands(*machine);
        ASSERT_GE(commands.size(), 4u);
        EXPECT_EQ(commands[commands.size() - 2], std::string("remove letter=") + second);
        EXPECT_FALSE(ScriptLeft());
    }
}

// diskpart takes longer than the launcher's short wait here: the mount returns once it has ended,
// so the letter reaches the partition when the caller copies its first file.
TEST_F(DiskScriptsTest, MountWaitsForDiskpartToEnd) {
    Start(qzutest::BaseProfile());
    const std::string slow = machine->Host("C:\\Windows\\System32\\diskpart.exe");
    qzutest::WriteHostFile(slow, "#!/bin/sh\nsleep 4\nexec '" QZU_PROGRAM_DIR
                                 "/system32/diskpart.exe' \"$@\"\n");
    std::filesystem::permissions(slow, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);

    ASSERT_EQ(MountEFIPart(), 'A');
    // The check runs right after the mount returns, with no wait of its own.
    EXPECT_EQ(win::GetFileAttributesA("A:\\"), win::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(
        DiskpartCommands(*machine),
        (std::vector<std::string>{"select disk 0", "select part 1", "assign letter=A", "exit"}));
    EXPECT_FALSE(ScriptLeft());
}

// With no EFI partition, both calls return 0 and no diskpart run happens.
TEST_F(DiskScriptsTest, NoEfiPartitionNothingRuns) {
    Start(Profile({Disk(0, "gpt", {Part("msr"), Part("basic", "C", "volumes/C")})}));
    EXPECT_EQ(MountEFIPart(), 0);
    EXPECT_EQ(UnmountEFIPart('A'), 0);
    EXPECT_TRUE(DiskpartCommands(*machine).empty());
    EXPECT_FALSE(ScriptLeft());
}

// Others get write access to the work folder; after that the mount, the disk change and the rescan
// all run no diskpart, and rescan.txt is not created.
TEST_F(DiskScriptsTest, NoScriptFromAFolderOthersCanWrite) {
    Start(qzutest::BaseProfile());
    std::filesystem::permissions(machine->Host(work), std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(MountEFIPart(), 0);
    SetDiskOnline(0, 0);
    EXPECT_EQ(RescanDisks(), 0);
    EXPECT_TRUE(DiskpartCommands(*machine).empty());
    EXPECT_FALSE(qzutest::HostExists(machine->Host(work + "rescan.txt")));
}

TEST_F(DiskScriptsTest, DisksTakenOfflineAndOnline) {
    Start(Profile(
        {qzutest::BaseProfile()["disks"][0], Disk(1, "mbr", {Part("basic", "D", "volumes/D")})}));
    // The second argument picks the command: 0 gives "offline disk" and 1 gives "online disk",
    // each in a run of its own; both calls are expected to return the same value.
    EXPECT_EQ(SetDiskOnline(1, 0), 'A');
    EXPECT_EQ(SetDiskOnline(1, 1), 'A');
    EXPECT_EQ(DiskpartCommands(*machine),
              (std::vector<std::string>{"select disk 1", "offline disk", "exit", "select disk 1",
                                        "online disk", "exit"}));
    EXPECT_FALSE(ScriptLeft());
}

// Unlike efiscr00.txt, rescan.txt is kept after its run and holds just "rescan", with no newline
// or "exit".
TEST_F(DiskScriptsTest, RescanScriptWrittenOnceAndKept) {
    Start(qzutest::BaseProfile());
    const std::string script = machine->Host(work + "rescan.txt");
    EXPECT_NE(RescanDisks(), 0);
    EXPECT_EQ(qzutest::ReadHostFile(script), "rescan");
    EXPECT_EQ(DiskpartCommands(*machine), std::vector<std::string>{"rescan"});

    // One already there is run as it is.
    qzutest::WriteHostFile(script, "rescan\nexit\n");
    EXPECT_NE(RescanDisks(), 0);
    EXPECT_EQ(DiskpartCommands(*machine), (std::vector<std::string>{"rescan", "rescan", "exit"}));
    EXPECT_EQ(qzutest::ReadHostFile(script), "rescan\nexit\n");
}

// RescanDevices returns 1 and records one device event, a re-enumeration of the root node; no
// diskpart run is checked here.
TEST_F(DiskScriptsTest, DeviceTreeReenumerated) {
    Start(qzutest::BaseProfile());
    EXPECT_EQ(RescanDevices(), 1);
    auto events = machine->Events("devices");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value("call", ""), "CM_Reenumerate_DevNode");
    EXPECT_EQ(events[0].value("node", ""), "root");
}

} // namespace
