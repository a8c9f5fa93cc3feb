// The scan on the real engine library: inventory, counters, profile match, system disks.
#include "engine/Engine.h"
#include "engine_test_support.h"
#include "util/DebugTrace.h"

#include <memory>

namespace {

using namespace enginetest;
using qzutest::TestMachine;

// With a normal launch, the scan looks for the image under this fixed name in the work folder,
// whatever file name the profile row gives. The firmware path checks compare against this exact
// string.
const std::string kImage = kWorkFolder + "\\update.flu";

// Each test calls Start itself because each one needs its own machine profile. Tests that loop
// call ReleaseEngine at the end of each pass, because the next Start loads the engine again.
class Scan : public ::testing::Test {
  protected:
    void Start(const nlohmann::json& profile) {
        // Without the reset, make_unique would build the new machine first and only then destroy
        // the old one. The old machine's restore would then undo what the new one had just set.
        machine.reset(); // a machine restores the previous one's variable when it goes
        machine = std::make_unique<TestMachine>(profile);
        SetProgramFolders();
        // A scan keeps what earlier work left in the records; these tests start from none.
        for (CDevice& device : g_UpdaterInfo.m_arrDevices) {
            device.m_firmware_update.m_strNewFwVersion.clear();
            device.m_firmware_update.m_strFirmwarePath.clear();
        }
        // The engine is loaded from a copy in the work folder, which SetProgramFolders has just
        // created.
        ASSERT_TRUE(engine.LoadEngine(EngineInWorkFolder()));
    }
    void TearDown() override { engine.ReleaseEngine(); }

    // This indexes the global record array, not the engine. Records past the current total keep
    // whatever they held before (see KeepsWhatTheScanDoesNotSet).
    static CDevice& Device(int i) { return g_UpdaterInfo.m_arrDevices[i]; }

    std::unique_ptr<TestMachine> machine;
    Engine engine;
};

// This drive shares number 0 with drive A, which holds C:. Because of its kind it is still
// expected to get no system-disk flag.
nlohmann::json KindFive() {
    nlohmann::json d = Drive("Qelvari QX500 256GB", "K5", "R0100000", 0);
    d["kind"] = 5;
    return d;
}

// The simulated drive refuses updates. Its model and R0100000 match the first row, yet it is
// expected with supported 0.
nlohmann::json EngineCannotUpdate() {
    nlohmann::json d = Drive("Qelvari QX500 256GB", "NS", "R0100000", 4);
    d["supported"] = false;
    return d;
}

// All three rows lead from R0100000 to R0200000. Drives A, B and K5 still count as updatable with
// revisions R0100000 and R0200000, while D at R0900000 does not.
const std::vector<std::string> kRows = {
    ProfileRow("Qelvari QX500 256GB", "R0100000", "R0200000", "R0200000.flu"),
    ProfileRow("Qelvari QX500 512GB", "R0100000", "R0200000", "R0200000.flu"),
    ProfileRow("Qelvari QX300 128GB", "R0100000", "R0200000", "R0200000.flu"),
};

// The record indexes 0 to 5 follow this order, and the expected[] table below is written in the
// same order.
nlohmann::json SixDrives() {
    return ProfileWithDrives({
        Drive("Qelvari QX500 256GB", "A", "R0100000", 0), // updatable, holds C:
        Drive("Qelvari QX500 512GB", "B", "R0200000", 1), // already current: matches its row
        Drive("Fabrikam FX1 1TB", "C", "FX1.04", 2),      // not in the profile
        Drive("Qelvari QX300 128GB", "D", "R0900000", 3), // revision of no row
        KindFive(),                                       // number 0, but no physical drive
        EngineCannotUpdate(),
    });
}

TEST_F(Scan, FillsTheInventoryAsMachineAndProfileSay) {
    Start(SixDrives());
    WriteUpdateProfile(kWorkFolder, kRows);
    qzutest::WriteHostFile(machine->Host(kImage), FlufImage("Qelvari QX500 256GB", "R0200000"));
    // The value 1 set before the scan must come out as -1 for every record. That shows the scan
    // resets the online verdict of each record it fills.
    Device(0).m_firmware_update.m_bIsNew = 1;

    engine.DeviceScan();

    // m_iDeviceCount counts what the engine reports, while m_iTotalDevices counts the records
    // filled. The two agree here and split above MAX_DEVICES.
    EXPECT_EQ(engine.m_iDeviceCount, 6);
    EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, 6);
    // The three updatable drives are A, B and K5: a matching row, an image, and an engine that
    // accepts them.
    EXPECT_EQ(g_UpdaterInfo.m_iUpdatableDevices, 3);
    // BaseProfile puts C: on GPT disk 0, so the scan reports a GPT layout.
    EXPECT_EQ(g_UpdaterInfo.m_haveGPTPartition, 1);
    struct Expected {
        const char* serial;
        int supported, systemDisk;
        const char* newRevision;
    };
    const Expected expected[] = {{"A", 1, 1, "R0200000"},  {"B", 1, 0, "R0200000"},
                                 {"C", 0, 0, ""},          {"D", 0, 0, ""},
                                 {"K5", 1, 0, "R0200000"}, {"NS", 0, 0, ""}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].serial);
        const CDevice& d = Device(i);
        EXPECT_EQ(RecordText(d.m_rec.serial), expected[i].serial);
        EXPECT_EQ(d.m_rec.supported, expected[i].supported);
        EXPECT_EQ(d.m_bIsSystemDisk, expected[i].systemDisk);
        EXPECT_EQ(d.m_firmware_update.m_strNewFwVersion, expected[i].newRevision);
        // The path equals kImage exactly when a new revision is expected, and is empty otherwise.
        EXPECT_EQ(d.m_firmware_update.m_strFirmwarePath, *expected[i].newRevision ? kImage : "");
        EXPECT_EQ(d.m_firmware_update.m_bIsNew, -1);
    }
}

// The rows alone are not enough: with no file at kImage, every drive reports supported 0, even
// those with matching rows.
TEST_F(Scan, WithoutTheImageNoDriveIsUpdatable) {
    Start(SixDrives());
    WriteUpdateProfile(kWorkFolder, kRows);
    engine.DeviceScan();
    EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, 6);
    EXPECT_EQ(g_UpdaterInfo.m_iUpdatableDevices, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Device(i).m_rec.supported, 0) << i;
}

// In test mode the profile is read from the program folder, and the image is looked up there by
// the file name the row gives.
TEST_F(Scan, TestModeTakesProfileAndImagesFromTheProgramFolder) {
    Start(ProfileWithDrives({Drive("Qelvari QX500 256GB", "A", "R0100000", 0),
                             Drive("Qelvari QX500 512GB", "B", "R0100000", 1)}));
    g_UpdaterInfo.launch_type = LAUNCH_TEST;
    WriteUpdateProfile(kProgramFolder,
                       {ProfileRow("Qelvari QX500 256GB", "R0100000", "R0200000", "R0200000.flu"),
                        ProfileRow("Qelvari QX500 512GB", "R0100000", "R0300000", "R0300000.flu")});
    // Only drive A's image is written. Drive B's row names R0300000.flu, which does not exist.
    qzutest::WriteHostFile(machine->Host(kProgramFolder + "R0200000.flu"), "image");
    // A work folder image must not count in test mode.
    qzutest::WriteHostFile(machine->Host(kImage), "image");

    engine.DeviceScan();

    EXPECT_EQ(g_UpdaterInfo.m_iUpdatableDevices, 1);
    EXPECT_EQ(Device(0).m_rec.supported, 1);
    EXPECT_EQ(Device(0).m_firmware_update.m_strFirmwarePath, kProgramFolder + "R0200000.flu");
    EXPECT_EQ(Device(1).m_rec.supported, 0) << "its image R0300000.flu is not there";
}

TEST_F(Scan, TestModeTakesOnlyFileNamesOfTheReleaseFromTheProfile) {
    struct Case {
        const char* image;
        bool updatable;
    };
    // Every file these names reach exists, so only the name decides.
    const Case cases[] = {
        {"R0200000.flu", true},           {"..\\R0200000.flu", false}, {"../R0200000.flu", false},
        {"Sub\\R0200000.flu", false},     {"Sub/R0200000.flu", false}, {"C:R0200000.flu", false},
        {"Sub\\..\\R0200000.flu", false},
    };
    // Start builds a fresh machine on every pass, and ReleaseEngine at the end of the pass frees
    // the engine before Start loads it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        Start(ProfileWithDrives({Drive("Qelvari QX500 256GB", "A", "R0100000", 0)}));
        g_UpdaterInfo.launch_type = LAUNCH_TEST;
        WriteUpdateProfile(kProgramFolder,
                           {ProfileRow("Qelvari QX500 256GB", "R0100000", "R0200000", c.image)});
        for (const char* file :
             {"C:\\Program\\R0200000.flu", "C:\\R0200000.flu", "C:\\Program\\Sub\\R0200000.flu"})
            qzutest::WriteHostFile(machine->Host(file), "image");
        // This places a file literally named "C:R0200000.flu" in the program folder on the host,
        // so that name would also reach an existing file.
        qzutest::WriteHostFile(machine->Host(kProgramFolder) + "C:R0200000.flu", "image");

        // Debug mode sends the engine's trace to stderr, where it is captured. The trace must hold
        // the rejection text exactly when the name is refused, so a refusal for any other reason
        // fails. Debug mode is turned off again so later scans stay quiet.
        SetDebugMode(true);
        ::testing::internal::CaptureStderr();
        engine.DeviceScan();
        std::string trace = ::testing::internal::GetCapturedStderr();
        SetDebugMode(false);

        EXPECT_EQ(Device(0).m_rec.supported, c.updatable ? 1 : 0);
        EXPECT_EQ(g_UpdaterInfo.m_iUpdatableDevices, c.updatable ? 1 : 0);
        EXPECT_EQ(trace.find("is no file name of the release") == std::string::npos, c.updatable)
            << trace;
        engine.ReleaseEngine();
    }
}

TEST_F(Scan, KeepsWhatTheScanDoesNotSet) {
    Start(ProfileWithDrives({Drive("Qelvari QX500 256GB", "A", "R0100000", 0),
                             Drive("Fabrikam FX1 1TB", "B", "FX1.04", 1)}));
    WriteUpdateProfile(kWorkFolder, kRows);
    qzutest::WriteHostFile(machine->Host(kImage), "image");
    engine.DeviceScan();
    // This confirms the first scan did set the revision. The later check then shows the value was
    // kept, not that it was never written.
    ASSERT_EQ(Device(0).m_firmware_update.m_strNewFwVersion, "R0200000");
    // Work done on the drives since, and a record the engine no longer reports.
    Device(0).m_firmware_update.fwMode = "mode3";
    Device(0).m_firmware_update.m_strListaURL = "QX500.xml";
    Device(0).m_firmware_update.m_bIsNew = 1;
    Device(1).m_firmware_update.m_strNewFwVersion = "FX1.05";
    // Record 2 lies past the two drives the machine reports.
    Device(2).m_rec.serial[0] = 'Z';
    Device(2).m_firmware_update.m_bIsNew = 0;
    // Without its image drive 0 is no longer updatable.
    ASSERT_TRUE(win::DeleteFileA(kImage));

    // This rescan sees the same two drives but no image, so each field above shows whether a scan
    // resets it or leaves it alone.
    engine.DeviceScan();

    EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, 2);
    EXPECT_EQ(g_UpdaterInfo.m_iUpdatableDevices, 0);
    EXPECT_EQ(Device(0).m_rec.supported, 0);
    EXPECT_EQ(Device(0).m_firmware_update.m_bIsNew, -1) << "a scan forgets the online verdict";
    EXPECT_EQ(Device(0).m_firmware_update.fwMode, "mode3");
    EXPECT_EQ(Device(0).m_firmware_update.m_strListaURL, "QX500.xml");
    EXPECT_EQ(Device(0).m_firmware_update.m_strNewFwVersion, "R0200000")
        << "set only when an image is ready";
    EXPECT_EQ(Device(1).m_firmware_update.m_strNewFwVersion, "FX1.05");
    EXPECT_EQ(Device(2).m_rec.serial[0], 'Z') << "behind the count: not touched";
    EXPECT_EQ(Device(2).m_firmware_update.m_bIsNew, 0);
}

// Thirty drives are more than the record array holds. The engine still reports all 30, while
// records and both counters stop at MAX_DEVICES. Serial S25 at index 25 shows the records fill in
// drive order up to the last slot.
TEST_F(Scan, FillsAtMostTwentySixRecords) {
    std::vector<nlohmann::json> drives;
    for (int i = 0; i < 30; ++i)
        drives.push_back(Drive("Qelvari QX500 256GB", "S" + std::to_string(i), "R0100000", i));
    Start(ProfileWithDrives(drives));
    WriteUpdateProfile(kWorkFolder, kRows);
    qzutest::WriteHostFile(machine->Host(kImage), "image");
    engine.DeviceScan();
    EXPECT_EQ(engine.m_iDeviceCount, 30);
    EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, MAX_DEVICES);
    EXPECT_EQ(g_UpdaterInfo.m_iUpdatableDevices, MAX_DEVICES);
    EXPECT_EQ(RecordText(Device(25).m_rec.serial), "S25");
}

TEST_F(Scan, RefreshOnlyRereadsTheRecord) {
    Start(ProfileWithDrives({Drive("Qelvari QX500 256GB", "A", "R0100000", 0)}));
    WriteUpdateProfile(kWorkFolder, kRows);
    qzutest::WriteHostFile(machine->Host(kImage), FlufImage("Qelvari QX500 256GB", "R0200000"));
    engine.DeviceScan();
    Device(0).m_firmware_update.m_bIsNew = 0;
    // Flashing the image moves the simulated drive to R0200000, which RefreshDevice must then read
    // back.
    engine.SelectDevice(0);
    ASSERT_EQ(engine.DownloadMicrocode(kImage, 0x03, nullptr, nullptr), 0);

    EXPECT_TRUE(engine.RefreshDevice(0));

    EXPECT_EQ(RecordText(Device(0).m_rec.revision), "R0200000");
    // Unlike DeviceScan, a refresh leaves the 0 set above as it is instead of resetting it to -1.
    EXPECT_EQ(Device(0).m_firmware_update.m_bIsNew, 0);
    EXPECT_EQ(Device(0).m_bIsSystemDisk, 1) << "the flag stays as the scan set it";
    EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, 1);
    // Index 1 is past the single drive, so the refresh reports failure.
    EXPECT_FALSE(engine.RefreshDevice(1));
}

// A basic partition, with an optional drive letter and mount folder; an empty string means none.
nlohmann::json Partition(int sectors, const std::string& letter = "",
                         const std::string& folder = "") {
    return {{"kind", "basic"}, {"sectors", sectors}, {"letter", letter}, {"folder", folder}};
}

// C: spread over disks 0..count-1, MBR except the last, which is GPT.
nlohmann::json SpannedVolume(int count) {
    // For example, SpannedVolume(11) gives disks 0 to 9 in MBR and disk 10 in GPT. Each disk has a
    // C: partition, but only disk 0 carries the volumes/C folder.
    nlohmann::json p = qzutest::BaseProfile();
    p["disks"] = nlohmann::json::array();
    for (int n = 0; n < count; ++n)
        p["disks"].push_back({{"number", n},
                              {"style", n == count - 1 ? "gpt" : "mbr"},
                              {"sectors", 1000000},
                              {"partitions", {Partition(900000, "C", n == 0 ? "volumes/C" : "")}}});
    return p;
}

TEST_F(Scan, SystemDisksAndGptComeFromTheWindowsVolume) {
    struct Case {
        const char* name;
        nlohmann::json profile;
        int gpt;
        std::vector<int> systemDisk; // of drives on disks 0, 9 and 10
    };
    nlohmann::json mbr = qzutest::BaseProfile();
    mbr["disks"][0]["style"] = "mbr";
    // 100 entries need the 2048-byte buffer doubled three times.
    nlohmann::json manyPartitions = qzutest::BaseProfile();
    for (int i = 0; i < 98; ++i)
        manyPartitions["disks"][0]["partitions"].push_back(Partition(2048));
    // Drives sit on disks 0, 9 and 10. On eleven or twelve disks, only disks 0 to 9 count: the
    // drive on disk 10 gets no flag, and the GPT style of the last disk is not seen, so gpt is 0.
    const Case cases[] = {
        {"GPT system disk", qzutest::BaseProfile(), 1, {1, 0, 0}},
        {"MBR system disk", mbr, 0, {1, 0, 0}},
        {"GPT layout of 100 partitions", manyPartitions, 1, {1, 0, 0}},
        {"volume on eleven disks: the first ten count", SpannedVolume(11), 0, {1, 1, 0}},
        {"volume on twelve disks: the first ten count", SpannedVolume(12), 0, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json profile = c.profile;
        profile["drives"] = {Drive("Qelvari QX500 256GB", "A", "R0100000", 0),
                             Drive("Qelvari QX500 256GB", "B", "R0100000", 9),
                             Drive("Qelvari QX500 256GB", "C", "R0100000", 10)};
        // The flags are cleared before Start, so a 1 left by the previous case cannot satisfy this
        // case's checks.
        for (int i = 0; i < 3; ++i)
            Device(i).m_bIsSystemDisk = 0;
        Start(profile);
        engine.DeviceScan();
        EXPECT_EQ(g_UpdaterInfo.m_haveGPTPartition, c.gpt);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Device(i).m_bIsSystemDisk, c.systemDisk[static_cast<size_t>(i)])
                << "drive " << i;
        engine.ReleaseEngine();
    }
}

} // namespace
