// The disk cache partition of the in-system update: where the search finds it on the machine's
// disks, and the cache stop run through the machine's own "net" and "diskpart", its scripts in
// the program's private work folder.
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "update/ExpressCache.h"
#include "update/FirmwareUpdate.h"
#include "util/Registry.h"
#include "win/files.h"
#include "win/machine/disk_layout.h"
#include "win/machine/services.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

// A partition entry for the test machine's profile; kind selects basic, msr or cache.
nlohmann::json Part(const char* kind, uint64_t sectors = 2048000) {
    return {{"kind", kind}, {"filesystem", "NTFS"}, {"sectors", sectors}};
}

nlohmann::json Disk(int number, const char* style, const std::vector<nlohmann::json>& parts) {
    return {{"number", number}, {"style", style}, {"sectors", 500118192}, {"partitions", parts}};
}

// BaseProfile (GPT disk 0 with C:) and these disks, the cache service running.
nlohmann::json WithDisks(const std::vector<nlohmann::json>& disks, const char* temp = "C:\\Temp") {
    nlohmann::json p = qzutest::BaseProfile();
    for (const auto& d : disks)
        p["disks"].push_back(d);
    p["services"] = {{"ExpressCache", "running"}};
    // TEMP decides where the work folder and its scripts go.
    p["environment"]["TEMP"] = temp;
    return p;
}

// Counts cache partitions on one disk number in the layout the last run left; the bool adds 1 only
// when both tests hold.
int CachePartitionsOf(int disk) {
    int count = 0;
    for (const auto& d : win::machine::CurrentDisks(*win::machine::Current()))
        for (const auto& p : d.partitions)
            count += d.number == disk && p.kind == "cache";
    return count;
}

// The cases expect an empty string when no rebuild was scheduled.
std::string RunOnceEntry() {
    return RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                    "ExpressCache");
}

// The command of each diskpart event in order, empty where an event has none.
std::vector<std::string> DiskpartCommands(const TestMachine& machine) {
    std::vector<std::string> commands;
    for (const auto& e : machine.Events("diskpart"))
        commands.push_back(e.value("command", ""));
    return commands;
}

// For disk 1 holding basic then cache, FindCachePartition gives the cache partition index 1,
// counting from 0, while diskpart numbers it part 2, counting from 1.
const std::vector<std::string> kDeleteSecondPartition = {"select disk 1", "select part 2",
                                                         "delete part", "exit"};

// The program's work folder under TEMP, made as the program makes it (only its user may change
// it), and the state record pointing at it; the old folder is put back at the end.
class WorkFolder {
  public:
    // Saves the record's folder, creates TEMP and then the owner-only work folder, and points the
    // record at it. The path ends in a backslash, so script names are appended directly.
    explicit WorkFolder(const std::string& temp) : m_old(g_UpdaterInfo.m_strTmpPath) {
        path = temp + "\\QelvariZODUrizavu\\";
        win::SECURITY_ATTRIBUTES ownerOnly;
        ownerOnly.ownerOnly = true;
        win::CreateDirectoryA(temp, nullptr);
        win::CreateDirectoryA(path, &ownerOnly);
        g_UpdaterInfo.m_strTmpPath = path;
    }
    // Puts the saved folder back, so a later case does not see this path.
    ~WorkFolder() { g_UpdaterInfo.m_strTmpPath = m_old; }
    std::string path;

  private:
    std::string m_old;
};

// drive is the disk number and index the partition's place on it from 0, both -1 when nothing is
// found. Worked case: disks 5 and 3 both hold a cache partition, and disk 3 wins although it is
// listed second, giving drive 3, index 1.
TEST(CachePartition, FirstCachePartitionOfDrivesZeroToThirtyOne) {
    struct Case {
        const char* name;
        std::vector<nlohmann::json> disks;
        int drive;
        int index;
    };
    const Case cases[] = {
        {"none", {Disk(1, "mbr", {Part("basic")})}, -1, -1},
        {"MBR type 0x73", {Disk(1, "mbr", {Part("basic"), Part("cache")})}, 1, 1},
        {"GPT cache type", {Disk(2, "gpt", {Part("msr"), Part("basic"), Part("cache")})}, 2, 2},
        {"the lowest drive wins",
         {Disk(5, "mbr", {Part("cache")}), Disk(3, "gpt", {Part("basic"), Part("cache")})},
         3,
         1},
        {"drive 32 is not searched", {Disk(32, "mbr", {Part("cache")})}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine(WithDisks(c.disks));
        CachePartition found = FindCachePartition();
        EXPECT_EQ(found.drive, c.drive);
        EXPECT_EQ(found.index, c.index);
    }
}

TEST(CachePartition, StopDeletesThePartitionOfTheDriveAndSchedulesTheRebuild) {
    // The rebuild script expected in restart.bat, with CR LF line ends.
    const std::string batch =
        "net stop ExpressCache\r\neccmd -partition\r\nnet start ExpressCache\r\nexit";
    struct Case {
        const char* name;
        const char* temp;
        int drive;
        int rebuild;
        bool privateFolder;
        int result;
        bool deleted;
        const char* runOnce;
    };
    // Drive 0 has no cache partition here, so the stop returns 0 and deletes nothing. A work
    // folder others may write to is refused in the same way.
    const Case cases[] = {
        {"with the rebuild", "C:\\Temp", 1, 1, true, 1, true,
         "cmd /c start \"\" /min C:\\Temp\\QelvariZODUrizavu\\restart.bat"},
        {"without the rebuild", "C:\\Temp", 1, 0, true, 1, true, ""},
        // A folder with blanks stays one argument of each command.
        {"a TEMP folder with blanks", "C:\\Temp Files", 1, 1, true, 1, true,
         "cmd /c start \"\" /min \"C:\\Temp Files\\QelvariZODUrizavu\\restart.bat\""},
        {"the cache is on another drive", "C:\\Temp", 0, 1, true, 0, false, ""},
        // Others could change the scripts there between their writing and their run.
        {"a work folder others may write to", "C:\\Temp", 1, 1, false, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine(WithDisks({Disk(1, "mbr", {Part("basic"), Part("cache")})}, c.temp));
        WorkFolder work(c.temp);
        const std::string host = machine.Host(work.path);
        // Adding group write makes the folder no longer owner-only.
        if (!c.privateFolder)
            std::filesystem::permissions(host, std::filesystem::perms::group_write,
                                         std::filesystem::perm_options::add);

        EXPECT_EQ(FirmwareUpdate::stopExpressCache(c.drive, c.rebuild), c.result);

        EXPECT_EQ(win::machine::ServiceStates(*win::machine::Current())["ExpressCache"],
                  c.deleted ? "stopped" : "running");
        EXPECT_EQ(CachePartitionsOf(1), c.deleted ? 0 : 1);
        EXPECT_EQ(DiskpartCommands(machine),
                  c.deleted ? kDeleteSecondPartition : std::vector<std::string>{});
        EXPECT_EQ(RunOnceEntry(), c.runOnce);
        // restart.bat exists only in cases that schedule a RunOnce entry; *c.runOnce is false for
        // an empty string.
        EXPECT_EQ(qzutest::ReadHostFile(host + "/restart.bat"), *c.runOnce ? batch : "")
            << "kept in the work folder, which outlives the program";
        EXPECT_FALSE(qzutest::HostExists(host + "/delecpart00.txt")) << "spent once diskpart ended";
        for (const char* name : {"/restart.bat", "/delecpart00.txt"})
            EXPECT_FALSE(qzutest::HostExists(machine.Host(c.temp) + name))
                << name << ": nothing goes straight into TEMP";
    }
}

// diskpart is slow to start its work here: the cache stop returns only once it has ended, with
// the script it read from the work folder.
TEST(CachePartition, StopWaitsForDiskpartToEnd) {
    TestMachine machine(WithDisks({Disk(1, "mbr", {Part("basic"), Part("cache")})}));
    WorkFolder work("C:\\Temp");
    const std::string arguments = machine.folder + "/diskpart-arguments";
    // Puts a shell script in diskpart's place. It records its arguments, sleeps 4 seconds and then
    // runs the program's diskpart with the same arguments; the next call makes it executable.
    const std::string slow = machine.Host("C:\\Windows\\System32\\diskpart.exe");
    qzutest::WriteHostFile(slow, "#!/bin/sh\n"
                                 "printf '%s\\n' \"$*\" > '" +
                                     arguments +
                                     "'\n"
                                     "sleep 4\n"
                                     "exec '" QZU_PROGRAM_DIR "/system32/diskpart.exe' \"$@\"\n");
    std::filesystem::permissions(slow, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);

    // Returns only after the 4-second wait and diskpart have both ended, so the checks below see
    // the finished layout.
    EXPECT_EQ(FirmwareUpdate::stopExpressCache(1, 1), 1);

    EXPECT_EQ(CachePartitionsOf(1), 0) << "the partition is gone when the stop returns";
    EXPECT_EQ(DiskpartCommands(machine), kDeleteSecondPartition);
    // diskpart received -s and the script's full path inside the work folder.
    EXPECT_EQ(qzutest::ReadHostFile(arguments), "-s " + work.path + "delecpart00.txt\n");
    EXPECT_TRUE(win::IsPrivateDirectory(work.path));
}

} // namespace
