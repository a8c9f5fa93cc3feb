// The disk cache partition of the in-system update: where the search finds it on the machine's
// disks, and the cache stop run through the machine's own "net" and "diskpart".
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "update/ExpressCache.h"
#include "update/FirmwareUpdate.h"
#include "util/Registry.h"
#include "win/machine/disk_layout.h"
#include "win/machine/services.h"

#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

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
    p["environment"]["TEMP"] = temp;
    return p;
}

int CachePartitionsOf(int disk) {
    int count = 0;
    for (const auto& d : win::machine::CurrentDisks(*win::machine::Current()))
        for (const auto& p : d.partitions)
            count += d.number == disk && p.kind == "cache";
    return count;
}

std::string RunOnceEntry() {
    return RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                    "ExpressCache");
}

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
    struct Case {
        const char* name;
        const char* temp;
        int drive;
        int rebuild;
        int result;
        const char* script; // diskpart's script, CR LF as a text file
        const char* runOnce;
    };
    const Case cases[] = {
        {"with the rebuild", "C:\\Temp", 1, 1, 1,
         "select disk 1\r\nselect part 2\r\ndelete part\r\nexit\r\n",
         "cmd /c start /min C:\\Temp\\restart.bat"},
        {"without the rebuild", "C:\\Temp", 1, 0, 1,
         "select disk 1\r\nselect part 2\r\ndelete part\r\nexit\r\n", ""},
        // A folder with blanks stays one argument of each command.
        {"a TEMP folder with blanks", "C:\\Temp Files", 1, 1, 1,
         "select disk 1\r\nselect part 2\r\ndelete part\r\nexit\r\n",
         "cmd /c start \"\" /min \"C:\\Temp Files\\restart.bat\""},
        {"the cache is on another drive", "C:\\Temp", 0, 1, 0, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine(WithDisks({Disk(1, "mbr", {Part("basic"), Part("cache")})}, c.temp));
        std::string temp = machine.Host(c.temp);
        qzutest::WriteHostFile(temp + "/.keep", "");

        EXPECT_EQ(FirmwareUpdate::stopExpressCache(c.drive, c.rebuild), c.result);

        bool stopped = c.script != nullptr;
        EXPECT_EQ(win::machine::ServiceStates(*win::machine::Current())["ExpressCache"],
                  stopped ? "stopped" : "running");
        EXPECT_EQ(CachePartitionsOf(1), stopped ? 0 : 1);
        EXPECT_EQ(qzutest::ReadHostFile(temp + "/delecpart00.txt"), c.script ? c.script : "");
        EXPECT_EQ(RunOnceEntry(), c.runOnce);
        EXPECT_EQ(qzutest::ReadHostFile(temp + "/restart.bat"),
                  *c.runOnce ? "net stop ExpressCache\r\neccmd -partition\r\nnet start "
                               "ExpressCache\r\nexit"
                             : "");
    }
}

} // namespace
