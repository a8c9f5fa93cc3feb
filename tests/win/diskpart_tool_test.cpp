// The "diskpart" stand-in of the machine's System32 folder: scripts as the program writes them
// (CR LF lines) select, delete and give letters to partitions of the machine's disks; a failing
// command ends the script and leaves the machine as it was.
#include "engine/SystemDisks.h"
#include "support/TestMachine.h"
#include "util/Launchers.h"
#include "win/devices.h"
#include "win/helpers/drive_layout.h"
#include "win/machine/disk_layout.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using qzutest::AsLayout;
using qzutest::Layout;
using qzutest::TestMachine;

// Every partition here is 4096 sectors long and names no file system.
nlohmann::json Partition(const std::string& kind, const std::string& letter = "",
                         const std::string& folder = "") {
    return {{"kind", kind}, {"sectors", 4096}, {"letter", letter}, {"folder", folder}};
}

// Disk 0: GPT with the EFI partition, the reserved one and C:. Disk 1: MBR with D: and a disk
// cache's partition. Disk 2: GPT with a cache partition before E:.
nlohmann::json Disks() {
    // Disk 1's cache partition and disk 2's cache GPT entry are the targets of the deletion tests.
    auto profile = qzutest::BaseProfile();
    profile["disks"] = {
        {{"number", 0},
         {"style", "gpt"},
         {"partitions",
          {Partition("efi", "", "volumes/esp"), Partition("msr"),
           Partition("basic", "C", "volumes/C")}}},
        {{"number", 1},
         {"style", "mbr"},
         {"partitions", {Partition("basic", "D", "volumes/D"), Partition("cache")}}},
        {{"number", 2},
         {"style", "gpt"},
         {"partitions", {Partition("cache"), Partition("basic", "E", "volumes/E")}}},
    };
    return profile;
}

// Runs `script` (lines ended by CR LF, as a text-mode file holds them) from C:\Temp.
qzutest::ProcessResult DiskPart(const TestMachine& machine, const std::string& script) {
    // Turns each LF into CR LF, so the script reads the way a text-mode write leaves it.
    std::string text;
    for (char c : script)
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Every call overwrites the same script file, so consecutive runs in one test never see each
    // other's text.
    qzutest::WriteHostFile(machine.Host("C:\\Temp\\script.txt"), text);
    return qzutest::RunProcess(
        {QZU_PROGRAM_DIR "/system32/diskpart.exe", "/s", "C:\\Temp\\script.txt"}, {});
}

TEST(DiskPartTool, DeletesTheCachePartitionTheUpdateFinds) {
    TestMachine machine(Disks());
    auto before = Layout(1);
    ASSERT_FALSE(before.empty());
    // Before deletion, the second MBR entry of disk 1 carries the disk-cache type.
    EXPECT_EQ(AsLayout(before).PartitionEntry[1].Mbr.PartitionType, win::PARTITION_DISK_CACHE);
    auto gpt = Layout(2);
    ASSERT_FALSE(gpt.empty());
    EXPECT_EQ(std::memcmp(&AsLayout(gpt).PartitionEntry[0].Gpt.PartitionType,
                          &win::PARTITION_DISK_CACHE_GUID, sizeof(win::GUID)),
              0);

    // As the program runs it: "diskpart -s <TEMP>\delecpart00.txt".
    qzutest::WriteHostFile(machine.Host("C:\\Temp\\delecpart00.txt"),
                           "select disk 1\r\nselect part 2\r\ndelete part\r\nexit\r\n");
    // The tool is run by its bare name with the dash form of the switch, and its captured output
    // must contain each confirmation below.
    std::string out = RunAndCapture("diskpart -s C:\\Temp\\delecpart00.txt");
    for (const char* said :
         {"Disk 1 is now the selected disk.",
          "Partition 2 is now the selected "
          "partition.",
          "DiskPart successfully deleted the selected partition.", "Leaving DiskPart..."})
        EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;

    auto after = Layout(1);
    ASSERT_FALSE(after.empty());
    // After the cache is deleted, the MBR layout still reports four entries. D: keeps entry 0 and
    // the other three are unused.
    EXPECT_EQ(AsLayout(after).PartitionEntry[0].Mbr.PartitionType, win::PARTITION_IFS);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(AsLayout(after).PartitionEntry[i].Mbr.PartitionType, win::PARTITION_ENTRY_UNUSED);
    int disks[4] = {};
    // The volume on the surviving partition still resolves to disk 1.
    ASSERT_EQ(ReadVolumeDiskNumbers("D:\\", disks, 4), 1) << "D: stays";
    EXPECT_EQ(disks[0], 1);

    // One event per script line, including select and exit, so index 2 is the delete. The
    // partition number is recorded as the script gave it, starting from 1.
    auto events = machine.Events("diskpart");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2]["command"], "delete part");
    EXPECT_EQ(events[2]["disk"], 1);
    EXPECT_EQ(events[2]["partition"], 2);
    EXPECT_EQ(events[2]["result"], "ok");
}

TEST(DiskPartTool, GivesAndTakesDriveLetters) {
    TestMachine machine(Disks());
    auto run = DiskPart(machine, "select disk 0\nselect part 1\nassign letter=A\nexit\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Host maps a letter to its folder with a trailing slash, and to an empty string once the
    // letter is gone.
    EXPECT_EQ(machine.Host("A:\\"), machine.folder + "/volumes/esp/");
    run = DiskPart(machine, "select disk 0\nselect part 1\nremove letter=A\nexit\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(machine.Host("A:\\"), "");

    // Deleting a partition takes its letter with it; the partitions behind it move up.
    run = DiskPart(machine, "rem the cache first\nselect disk 2\nselect partition 1\n"
                            "delete partition\nselect partition 1\nremove letter=E\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(machine.Host("E:\\"), "");
    // Unlike MBR, the GPT layout is not padded, so one partition gives a count of 1.
    EXPECT_EQ(AsLayout(Layout(2)).PartitionCount, 1u);
    // This script has no exit line, and it still ends with code 0 at the end of the file.
    run = DiskPart(machine, "select disk 1\nselect part 1\ndelete part\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Deleting D:'s partition frees the letter D: as well.
    EXPECT_EQ(machine.Host("D:\\"), "");
}

TEST(DiskPartTool, TakesADiskOfflineAndBackOnline) {
    TestMachine machine(Disks());
    // Concatenates the numbers of offline disks, for example "12" while disks 1 and 2 are both
    // offline.
    auto offline = [] {
        std::string numbers;
        for (const auto& d : win::machine::CurrentDisks(*win::machine::Current()))
            numbers += d.offline ? std::to_string(d.number) : "";
        return numbers;
    };
    struct Step {
        const char* script;
        int exitCode;
        const char* says;
        const char* offline;
    };
    // The steps share one machine and run in order, so each expected offline set follows from the
    // steps before it. A refused command exits with 2, and "online" without "disk" exits with 5.
    const Step steps[] = {
        {"select disk 1\noffline disk\nexit\n", 0,
         "DiskPart successfully offlined the selected disk.", "1"},
        {"select disk 1\noffline disk\nexit\n", 2, "This disk is already offline.", "1"},
        {"select disk 2\nOFFLINE DISK\nexit\n", 0, "successfully offlined", "12"},
        {"select disk 1\nonline disk\nexit\n", 0,
         "DiskPart successfully onlined the selected disk.", "2"},
        {"select disk 1\nonline disk\n", 2, "This disk is already online.", "2"},
        {"online disk\n", 2, "There is no disk selected.", "2"},
        {"select disk 2\nonline\n", 5, "are not valid", "2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.script);
        auto run = DiskPart(machine, step.script);
        EXPECT_EQ(run.exitCode, step.exitCode) << run.out;
        EXPECT_NE(run.out.find(step.says), std::string::npos) << run.out;
        EXPECT_EQ(offline(), step.offline);
    }
    // Taking disk 1 offline and back online leaves D: mapped to its folder.
    EXPECT_EQ(machine.Host("D:\\"), machine.folder + "/volumes/D/");
    auto events = machine.Events("diskpart");
    // The first script logs select (0), offline (1) and exit (2). The second logs select (3) and
    // then the refused offline (4), which is why events[4] is the failure.
    EXPECT_EQ(events[1]["command"], "offline disk");
    EXPECT_EQ(events[1]["disk"], 1);
    EXPECT_EQ(events[4]["result"], "failed");
}

TEST(DiskPartTool, AFailingCommandEndsTheScriptAndChangesNothing) {
    TestMachine machine(Disks());
    struct Case {
        const char* script;
        int exitCode;
        const char* says;
    };
    // Each case runs on the same machine. A case passes only if the command stops there: the
    // protected EFI partition, C: even with override, the reserved partition without a file
    // system, a letter already taken, Z:, and the format command before a delete.
    const Case cases[] = {
        {"select disk 9\ndelete part\n", 2, "The disk you specified is not valid."},
        {"select disk 1\nselect part 7\ndelete part\n", 2,
         "The partition you specified is not valid."},
        {"select part 1\n", 2, "There is no disk selected"},
        {"select disk 1\ndelete part\n", 2, "There is no partition selected."},
        {"select disk 0\nselect part 1\ndelete part\n", 2, "Cannot delete a protected partition"},
        {"select disk 0\nselect part 3\ndelete part override\n", 2,
         "Cannot delete the system, boot, or pagefile volume."},
        {"select disk 0\nselect part 2\nassign letter=Q\n", 2, "has no file system"},
        {"select disk 1\nselect part 1\nassign letter=C\n", 2, "is not free to be assigned"},
        {"select disk 1\nselect part 1\nremove letter=C\n", 2, "is not assigned to the selected"},
        {"select disk 1\nselect part 1\nassign letter=Z\n", 5, "are not valid"},
        {"select disk 1\nselect part 2\nformat fs=ntfs\ndelete part\n", 5, "are not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto run = DiskPart(machine, c.script);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        // No message containing "successfully" appears, so no command changed anything before the
        // failure.
        EXPECT_EQ(run.out.find("successfully"), std::string::npos) << run.out;
    }
    // A script file that does not exist ends the tool with code 3.
    auto missing =
        qzutest::RunProcess({QZU_PROGRAM_DIR "/system32/diskpart.exe", "/s", "C:\\none.txt"}, {});
    EXPECT_EQ(missing.exitCode, 3);
    // After all the cases, disk 1's cache partition, disk 0's three partitions and the C: mapping
    // are unchanged, and Q: is still unassigned.
    EXPECT_EQ(AsLayout(Layout(1)).PartitionEntry[1].Mbr.PartitionType, win::PARTITION_DISK_CACHE);
    EXPECT_EQ(AsLayout(Layout(0)).PartitionCount, 3u);
    EXPECT_EQ(machine.Host("C:\\"), machine.folder + "/volumes/C/");
    EXPECT_EQ(machine.Host("Q:\\"), "");
}

} // namespace
