// The in-system update of one drive with the real engine on a test machine: what it sends, the
// result it gives, one update thread at a time, and the cache stop only for a transfer the drive
// will take.
#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "engine/engine_test_support.h"
#include "update/TransferCheck.h"
#include "util/Registry.h"
#include "win/handles.h"
#include "win/machine/disk_layout.h"
#include "win/machine/services.h"

namespace {

using namespace enginetest;

// Lists "Qelvari QX300 128GB" at R0100000 under the password-lock section. In the cases below,
// such a drive with a password set is refused with 6 and gets nothing, while an unlisted model
// with a password is updated.
const std::string kOptions = "[NOTSUPPORTFFU_PASSWORDLOCK]\r\n"
                             "\"Qelvari QX300 128GB\",\"R0100000\"\r\n";

// The release's files in the work folder and the engine loaded; the drives scanned.
class InSystemUpdate : public ::testing::Test {
  protected:
    // Writes the update profile, the options and an image for both models into the work folder,
    // then loads the engine and scans; each drive must come out as one device.
    void Start(const std::vector<nlohmann::json>& drives) {
        machine.reset(); // its end restores the machine that was current before it
        machine = std::make_unique<qzutest::TestMachine>(ProfileWithDrives(drives));
        SetProgramFolders();
        WriteUpdateProfile(kWorkFolder, {ProfileRow("Qelvari QX500 256GB", "", "R0200000", "x"),
                                         ProfileRow("Qelvari QX300 128GB", "", "R0200000", "x")});
        Write("QelUpdater.cfg", kOptions);
        Write("update.flu", FlufImage("Qelvari QX500 256GB;Qelvari QX300 128GB", "R0200000"));
        ASSERT_TRUE(g_UpdaterInfo.m_engine.LoadEngine(EngineInWorkFolder()));
        g_UpdaterInfo.m_engine.DeviceScan();
        ASSERT_EQ(g_UpdaterInfo.m_iTotalDevices, static_cast<int>(drives.size()));
    }
    // Also clears the global selection and message type, so the next test starts from 0.
    void TearDown() override {
        g_UpdaterInfo.m_engine.ReleaseEngine();
        g_UpdaterInfo.m_iDeviceSelected = 0;
        g_UpdaterInfo.m_Message_Type = 0;
    }
    void Write(const std::string& name, const std::string& content) {
        qzutest::WriteHostFile(machine->Host(kWorkFolder + name), content);
    }
    // The update state of device index in the global list; index must be below the scanned device
    // count.
    static FirmwareUpdate& Update(int index) {
        return g_UpdaterInfo.m_arrDevices[index].m_firmware_update;
    }
    // The record's revision is read while the lock from LockInventory is held.
    static std::string Revision(int index) {
        auto lock = LockInventory();
        return RecordText(g_UpdaterInfo.m_arrDevices[index].m_rec.revision);
    }

    std::unique_ptr<qzutest::TestMachine> machine;
};

// Result codes traced by the cases: 0 means the drive reports the new revision, 1 that it kept the
// old one, -1 that the engine refused or no drive was selected, and 6 that the password lock
// refused. Only 0 and 1 clear m_bIsNew.
TEST_F(InSystemUpdate, ResultTellsWhatTheDriveReportsAfterwards) {
    auto drive = [](const char* model, const char* serial) {
        return Drive(model, serial, "R0100000", 0);
    };
    struct Case {
        const char* name;
        nlohmann::json drive;
        int selected;
        int result;
        bool sent;
        const char* revisionAfter;
    };
    std::vector<Case> cases = {
        {"updated", drive("Qelvari QX500 256GB", "A"), 0, 0, true, "R0200000"},
        {"the drive keeps its revision", drive("Qelvari QX500 256GB", "B"), 0, 1, true, "R0100000"},
        {"the engine refuses", drive("Qelvari QX500 256GB", "C"), 0, -1, true, "R0100000"},
        {"password set, listed: refused", drive("Qelvari QX300 128GB", "D"), 0, 6, false,
         "R0100000"},
        {"password set, not listed", drive("Qelvari QX500 256GB", "E"), 0, 0, true, "R0200000"},
        {"listed, no password", drive("Qelvari QX300 128GB", "F"), 0, 0, true, "R0200000"},
        {"no drive selected: nothing sent", drive("Qelvari QX500 256GB", "G"), -1, -1, false,
         "R0100000"},
    };
    // Failures are patched in by position, so these lines depend on the order of the cases.
    cases[1].drive["failure"] = {{"keep_old_revision", true}};
    cases[2].drive["failure"] = {{"refuse", true}};
    cases[3].drive["password_enabled"] = true;
    cases[4].drive["password_enabled"] = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({c.drive});
        g_UpdaterInfo.m_iDeviceSelected = c.selected;
        Update(0).m_iUpdateDrive = c.selected; // as UpdateFirmware leaves it
        Update(0).m_bIsNew = 1;
        g_UpdaterInfo.m_engine.SelectDevice(0); // as an earlier update left the engine

        EXPECT_EQ(Update(0).ProceedUpdateInWindows(kWorkFolder + "update.flu"), c.result);

        EXPECT_EQ(machine->Events("firmware_download").size(), c.sent ? 1u : 0u);
        EXPECT_EQ(Revision(0), c.revisionAfter) << "the record is read again";
        bool accepted = c.result == 0 || c.result == 1;
        EXPECT_EQ(Update(0).m_bIsNew, accepted ? 0 : 1) << "no newer firmware once accepted";
        EXPECT_EQ(g_UpdaterInfo.m_iDeviceSelected, c.selected);
        // Released after each case because Start loads it again.
        g_UpdaterInfo.m_engine.ReleaseEngine();
    }
}

TEST_F(InSystemUpdate, OneUpdateThreadAtATime) {
    Start({Drive("Qelvari QX500 256GB", "A", "R0100000", 0),
           Drive("Qelvari QX300 128GB", "B", "R0100000", 1)});
    g_UpdaterInfo.m_iDeviceSelected = 0;
    Update(0).UpdateFirmware(kWorkFolder + "update.flu");
    win::HANDLE first = Update(0).m_hUpdateThread;
    ASSERT_NE(first, nullptr);

    // A second call for the same drive while its thread runs keeps the handle and starts nothing,
    // even with an empty path.
    Update(0).UpdateFirmware("");
    EXPECT_EQ(Update(0).m_hUpdateThread, first) << "the same drive: still running";
    // Another drive gets no thread while the first one holds the engine.
    Update(1).UpdateFirmware("");
    EXPECT_EQ(Update(1).m_hUpdateThread, nullptr) << "another drive waits for the engine";

    // Waits up to 15000 ms for the first thread to end.
    ASSERT_EQ(win::WaitForSingleObject(first, 15000), win::WAIT_OBJECT_0);
    EXPECT_EQ(machine->Events("firmware_download").size(), 1u);
    EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_NONE) << "the result of an update that worked";
    EXPECT_EQ(Revision(0), "R0200000");

    // Once it is done, the next one starts.
    g_UpdaterInfo.m_iDeviceSelected = 1;
    Update(1).UpdateFirmware(kWorkFolder + "update.flu");
    ASSERT_NE(Update(1).m_hUpdateThread, nullptr);
    ASSERT_EQ(win::WaitForSingleObject(Update(1).m_hUpdateThread, 15000), win::WAIT_OBJECT_0);
    EXPECT_EQ(machine->Events("firmware_download").size(), 2u);
}

// Drive 1 carries the cache partition and is listed under "[STOP_EXPRESSCACHE]": its partition
// goes only for an update the drive will take.
class CacheStopOrder : public InSystemUpdate {
  protected:
    // One drive plus disk 1 holding a single cache partition, with the service running and the
    // drive's model listed under STOP_EXPRESSCACHE. The image is written only when one is given,
    // so "no image" has no file at all.
    void Start(const nlohmann::json& drive, const std::string& image) {
        nlohmann::json profile = ProfileWithDrives({drive});
        nlohmann::json part = {{"kind", "cache"}, {"filesystem", "NTFS"}, {"sectors", 2048000}};
        profile["disks"].push_back(
            {{"number", 1}, {"style", "mbr"}, {"sectors", 500118192}, {"partitions", {part}}});
        profile["services"] = {{"ExpressCache", "running"}};
        machine.reset();
        machine = std::make_unique<qzutest::TestMachine>(profile);
        SetProgramFolders();
        WriteUpdateProfile(kWorkFolder, {ProfileRow("Qelvari QX500 256GB", "", "R0200000", "x")});
        Write("QelUpdater.cfg", "[STOP_EXPRESSCACHE]\r\n\"Qelvari QX500 256GB\",\"R0100000\"\r\n");
        if (!image.empty())
            Write("update.flu", image);
        ASSERT_TRUE(g_UpdaterInfo.m_engine.LoadEngine(EngineInWorkFolder()));
        g_UpdaterInfo.m_engine.DeviceScan();
        g_UpdaterInfo.m_iDeviceSelected = 0;
        Update(0).m_iUpdateDrive = 0; // as UpdateFirmware leaves it
    }
    // Resets the header-check switch that some cases turn on.
    void TearDown() override {
        g_UpdaterInfo.m_bNoFwCheck = 0;
        InSystemUpdate::TearDown();
    }
    int CachePartitions() const {
        int count = 0;
        for (const auto& d : win::machine::CurrentDisks(*win::machine::Current()))
            for (const auto& p : d.partitions)
                count += p.kind == "cache";
        return count;
    }
};

// In every refused case the result is -1, and the partition, the service, RunOnce and the drive
// all stay as they were. The two cases that send an image both stop the cache and send one
// download.
TEST_F(CacheStopOrder, ADriveThatWillRefuseTheImageKeepsItsCache) {
    const std::string raw = "raw firmware bytes without a header";
    // The default drive, with top-level keys replaced or added from changes.
    auto drive = [](nlohmann::json changes = nlohmann::json::object()) {
        nlohmann::json d = Drive("Qelvari QX500 256GB", "A", "R0100000", 1);
        d.update(changes);
        return d;
    };
    struct Case {
        const char* name;
        nlohmann::json drive;
        std::string image;
        int noFwCheck;
        int result;
        bool stopped; // the cache stopped and deleted, the image sent
    };
    const Case cases[] = {
        {"the image is for other models", drive(), FlufImage("Qelvari QX300 128GB", "R0200000"), 0,
         -1, false},
        {"a damaged image", drive(), FlufImage("Qelvari QX500 256GB", "R0200000", "damaged"), 0, -1,
         false},
        {"no image", drive(), "", 0, -1, false},
        {"a raw image in a release that checks headers", drive({{"accepts_raw_image", true}}), raw,
         0, -1, false},
        {"a drive not updatable from Windows", drive({{"in_system_update", false}}),
         FlufImage("Qelvari QX500 256GB", "R0200000"), 0, -1, false},
        {"accepted", drive(), FlufImage("Qelvari QX500 256GB", "R0200000"), 0, 0, true},
        // The drive alone can tell whether it takes a raw image.
        {"a raw image in a release without the header check", drive({{"accepts_raw_image", true}}),
         raw, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.drive, c.image);
        // 1 turns off the header check, so the raw image reaches a drive that accepts it; the
        // result 1 then means the drive reported its old revision.
        g_UpdaterInfo.m_bNoFwCheck = c.noFwCheck;

        EXPECT_EQ(Update(0).ProceedUpdateInWindows(kWorkFolder + "update.flu"), c.result);

        EXPECT_EQ(CachePartitions(), c.stopped ? 0 : 1);
        EXPECT_EQ(win::machine::ServiceStates(*win::machine::Current())["ExpressCache"],
                  c.stopped ? "stopped" : "running");
        EXPECT_EQ(RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE,
                                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                           "ExpressCache")
                      .empty(),
                  !c.stopped);
        EXPECT_EQ(machine->Events("firmware_download").size(), c.stopped ? 1u : 0u);
        g_UpdaterInfo.m_engine.ReleaseEngine();
    }
}

// The mode the drive's record allows; 0x0E only for a drive that takes it.
TEST_F(CacheStopOrder, TheDownloadModeMustBeOneTheDriveTakes) {
    struct Case {
        int mode0E;
        uint8_t mode;
        bool refused;
    };
    const Case cases[] = {
        {0, 0x03, false}, {0, 0xF3, false}, {0, 0x0E, true}, {1, 0x0E, false}, {1, 0x07, true}};
    Start(Drive("Qelvari QX500 256GB", "A", "R0100000", 1),
          FlufImage("Qelvari QX500 256GB", "R0200000"));
    // A copy of the scanned record, so changing mode0E leaves the global list untouched.
    DriveRecord record = g_UpdaterInfo.m_arrDevices[0].m_rec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        record.mode0E = static_cast<int8_t>(c.mode0E);
        // TransferRefusal gives empty text when the mode is allowed and a reason otherwise. With
        // mode0E 0, 0x03 and 0xF3 pass and 0x0E is refused; with mode0E 1, 0x0E passes and 0x07 is
        // refused.
        EXPECT_EQ(TransferRefusal(record, kWorkFolder + "update.flu", c.mode).empty(), !c.refused);
    }
}

} // namespace
