// An update of a drive listed under "[STOP_EXPRESSCACHE]": the disk cache service is stopped and
// its partition deleted only when the partition lies on the drive being updated.
#include "UpdateDialogue.h"

#include "util/Registry.h"
#include "win/machine/disk_layout.h"
#include "win/machine/services.h"

namespace {

using namespace updatetest;
using qzutest::EngineDrive;

// Drive 1 carries the cache partition on its disk; drive 2 has a disk without one.
nlohmann::json CacheMachine() {
    nlohmann::json p = qzutest::BaseProfile();
    // Every partition has the same size and filesystem; only its kind differs.
    auto part = [](const char* kind) {
        return nlohmann::json{{"kind", kind}, {"filesystem", "NTFS"}, {"sectors", 2048000}};
    };
    p["disks"].push_back({{"number", 1},
                          {"style", "mbr"},
                          {"sectors", 500118192},
                          {"partitions", {part("basic"), part("cache")}}});
    p["disks"].push_back(
        {{"number", 2}, {"style", "gpt"}, {"sectors", 500118192}, {"partitions", {part("basic")}}});
    // The service starts out running, so a stop is visible in ServiceState.
    p["services"] = {{"ExpressCache", "running"}};
    // The last argument gives each drive's number; the drives are numbered 1 and 2, like the
    // disks.
    p["drives"] = {EngineDrive("Qelvari QX500 256GB", "QX5A19000123", "R0100000", 1),
                   EngineDrive("Qelvari QX500 512GB", "QX5B19000456", "R0100000", 2)};
    return p;
}

qzutest::ReleaseFiles CacheRelease() {
    qzutest::ReleaseFiles release = qzutest::DemoRelease();
    // Both models are listed at the drives' revision, so both updates fall under the option. Only
    // where the cache partition lies tells the two cases apart.
    release.options = "[STOP_EXPRESSCACHE]\r\n"
                      "\"Qelvari QX500 256GB\",\"R0100000\"\r\n"
                      "\"Qelvari QX500 512GB\",\"R0100000\"\r\n";
    return release;
}

std::string ServiceState() {
    // The service state is read from the test machine's current state, not from a stored copy.
    return win::machine::ServiceStates(*win::machine::Current())["ExpressCache"];
}

// Counts cache partitions on all disks; each match adds a bool, so it adds 0 or 1.
int CachePartitions() {
    int count = 0;
    for (const auto& d : win::machine::CurrentDisks(*win::machine::Current()))
        for (const auto& p : d.partitions)
            count += p.kind == "cache";
    return count;
}

// The RunOnce value named ExpressCache; the test expects "" when no entry was written.
std::string RunOnceEntry() {
    return RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                    "ExpressCache");
}

// Counts the machine events of kind "service" or "diskpart", which are the tool runs this update
// can cause.
int ToolRuns(const qzutest::TestMachine& machine) {
    int runs = 0;
    for (const auto& e : machine.Events())
        runs += e["kind"] == "service" || e["kind"] == "diskpart";
    return runs;
}

// Both cases run in one window, in order. The other-drive case comes first, so it still sees the
// cache partition and the running service; the second case then removes them.
TEST(UpdateCache, OnlyTheUpdatedDrivesCachePartitionIsRemoved) {
    struct Case {
        const char* name;
        int index;
        const char* model;
        bool removed;
    };
    const Case cases[] = {
        {"the cache lies on another drive", 1, "Qelvari QX500 512GB", false},
        {"the cache lies on the drive", 0, "Qelvari QX500 256GB", true},
    };
    qzutest::ProgramWindow window(CacheMachine(), CacheRelease());
    const std::string work = window.machine.Host(qzutest::ProgramWindow::kWorkFolder);
    window.Run([&](qzutest::PageDriver& page) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(SelectDrive(page, c.index, c.model));
            ASSERT_TRUE(ConfirmUpdate(page));
            ASSERT_TRUE(page.WaitForText("was successfully updated to version R0200000."))
                << "the update goes on in every case";
            EXPECT_EQ(ServiceState(), c.removed ? "stopped" : "running");
            EXPECT_EQ(CachePartitions(), c.removed ? 0 : 1);
            // 5 runs = one "net stop" plus the four diskpart lines; 0 when the cache lies
            // elsewhere.
            EXPECT_EQ(ToolRuns(window.machine), c.removed ? 5 : 0)
                << "net stop, and diskpart's four lines";
            // When the partition is removed, a RunOnce entry runs restart.bat from the work
            // folder. That batch file stops the service, runs "eccmd -partition" and starts the
            // service again.
            EXPECT_EQ(RunOnceEntry(),
                      c.removed ? "cmd /c start \"\" /min C:\\Temp\\QelvariZODUrizavu\\restart.bat"
                                : "");
            EXPECT_EQ(qzutest::ReadHostFile(work + "/restart.bat"),
                      c.removed ? "net stop ExpressCache\r\neccmd -partition\r\nnet start "
                                  "ExpressCache\r\nexit"
                                : "");
            // Closes the result page so the next case starts from the drive list.
            ASSERT_TRUE(page.Click("a.flatButtonR"));
        }
    });
}

} // namespace
