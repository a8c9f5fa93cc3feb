// The simulated drive engine as the program sees it: records, downloads, failures.
#include "engine/Engine.h"
#include "engine/Inventory.h"
#include "engine_test_support.h"
#include "win/machine/drive_firmware.h"

#include <cstring>
#include <dlfcn.h>
#include <exception>

namespace {

using namespace enginetest;
using qzutest::TestMachine;

TEST(EngineLibrary, LoadsTheUsedExportsAndFailsQuietlyWithoutThem) {
    TestMachine machine(ProfileWithDrives({Drive("Qelvari QX500 256GB", "S1", "R0100000", 0)}));
    Engine engine;
    // A path that does not load leaves no handle behind, so later calls see an unloaded engine.
    EXPECT_FALSE(engine.LoadEngine("C:\\absent\\engine.dll"));
    EXPECT_EQ(engine.m_hLibrary, nullptr);

    ASSERT_TRUE(engine.LoadEngine(BuiltEngine()));
    EXPECT_NE(engine.engDoDeviceScan, nullptr);
    EXPECT_NE(engine.engGetDevice, nullptr);
    EXPECT_NE(engine.engUpdateDevice, nullptr);
    EXPECT_NE(engine.engSelectDevice, nullptr);
    EXPECT_NE(engine.engUnselectDevice, nullptr);
    EXPECT_NE(engine.engDownloadMicrocode, nullptr);
    EXPECT_NE(engine.engShowDebugLog, nullptr);
    EXPECT_EQ(engine.engSanitize, nullptr); // not simulated
    // Debug logging is switched before stderr is captured, so only the scan's own output is
    // compared. The scan line must appear when logging is on and be absent when it is off.
    for (bool on : {true, false}) {
        engine.ShowDebugLog(on);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(engine.DoDeviceScan(), 1);
        std::string output = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(output.find("engine: scan: 1 drives") != std::string::npos, on) << output;
    }
    engine.ReleaseEngine();
    EXPECT_EQ(engine.m_hLibrary, nullptr);
    EXPECT_EQ(engine.engDoDeviceScan, nullptr) << "a released library's addresses are forgotten";

    // Any library without the engine's exports: every call fails and the scan changes nothing.
    Dl_info info{};
    // dladdr finds the shared library that holds std::terminate. That library is surely loaded,
    // but it has none of the engine's exports. FromHostPath turns its host path into one
    // LoadEngine accepts, and loading still succeeds.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::terminate), &info), 0);
    ASSERT_TRUE(engine.LoadEngine(win::FromHostPath(info.dli_fname)));
    // The count is set beforehand so the next check proves that DeviceScan without an export
    // leaves it unchanged.
    g_UpdaterInfo.m_iTotalDevices = 3;
    engine.DeviceScan();
    EXPECT_EQ(g_UpdaterInfo.m_iTotalDevices, 3);
    // With no exports, calls returning int give -1, calls returning records give nullptr, and the
    // fill and refresh calls give false.
    EXPECT_EQ(engine.DoDeviceScan(), -1);
    EXPECT_EQ(engine.GetDevice(0), nullptr);
    EXPECT_EQ(engine.UpdateDevice(0), nullptr);
    EXPECT_EQ(engine.SelectDevice(0), -1);
    EXPECT_EQ(engine.DownloadMicrocode("C:\\update.flu", 3, nullptr, nullptr), -1);
    EXPECT_EQ(engine.ShowDebugLog(true), -1);
    ScannedInventory scan;
    EXPECT_FALSE(engine.FillDevice(0, SystemDisks{}, scan));
    EXPECT_FALSE(engine.RefreshDevice(0));
    engine.ReleaseEngine();
}

// memcpy reads a value at any byte offset without needing the record's alignment, and without
// reading through a pointer of another type.
template <class T> T At(const DriveRecord* record, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

// The width counts the terminating zero, so a 41-byte field holds at most 40 characters. strnlen
// keeps the read inside the field even when the terminator is missing, which the EXPECT reports.
std::string TextAt(const DriveRecord* record, size_t offset, size_t width) {
    const char* field = reinterpret_cast<const char*>(record) + offset;
    EXPECT_EQ(field[width - 1], '\0') << "text at " << offset << " is not terminated";
    return std::string(field, strnlen(field, width));
}

TEST(EngineLibrary, RecordsCarryTheDriveAtTheProgramsOffsets) {
    nlohmann::json plain = Drive("Qelvari QX500 256GB", "QX5A19000123", "R0100000", 0);
    plain["mode_0e"] = true;
    // Longest texts, kind 5 and every flag turned round.
    nlohmann::json odd =
        Drive(std::string(40, 'M'), std::string(20, 'S'), "R9999999", 7, 3907029168);
    // odd fills each text field to its width minus one and flips the flags, so each offset below
    // must show the other value for b than for a.
    odd.update({{"kind", 5},
                {"supported", false},
                {"smart", false},
                {"password_enabled", true},
                {"in_system_update", false}});
    TestMachine machine(ProfileWithDrives({plain, odd}));
    Engine engine;
    ASSERT_TRUE(engine.LoadEngine(BuiltEngine()));
    ASSERT_EQ(engine.DoDeviceScan(), 2);
    const DriveRecord* a = engine.GetDevice(0);
    const DriveRecord* b = engine.GetDevice(1);
    ASSERT_TRUE(a && b);
    // The index after the last scanned drive has no record.
    EXPECT_EQ(engine.GetDevice(2), nullptr);

    struct Field {
        size_t offset;
        int width;
        uint64_t plain, odd;
    };
    // Each entry gives a byte offset, a width of 1, 2 or 8 bytes, and the values expected for a
    // and for b. For example, at offset 1184, b must hold the 3907029168 given to Drive, and a
    // must hold 500118192.
    for (const Field& f : {Field{3, 1, 0, 5}, Field{4, 2, 0, 7}, Field{30, 1, 1, 0},
                           Field{1160, 1, 1, 0}, Field{1162, 2, 3, 2}, Field{1168, 2, 0, 2},
                           Field{1184, 8, 500118192, 3907029168}, Field{1192, 2, 0x10, 0}}) {
        // Any width other than 1 or 2 is read as 8 bytes. Every value is widened to uint64_t so
        // one table can hold all the widths.
        auto read = [&](const DriveRecord* r) -> uint64_t {
            switch (f.width) {
            case 1:
                return At<uint8_t>(r, f.offset);
            case 2:
                return At<uint16_t>(r, f.offset);
            default:
                return At<uint64_t>(r, f.offset);
            }
        };
        EXPECT_EQ(read(a), f.plain) << "offset " << f.offset;
        EXPECT_EQ(read(b), f.odd) << "offset " << f.offset;
    }
    EXPECT_EQ(TextAt(a, 1056, 41), "Qelvari QX500 256GB");
    EXPECT_EQ(TextAt(a, 1097, 21), "QX5A19000123");
    EXPECT_EQ(TextAt(a, 1118, 9), "R0100000");
    EXPECT_EQ(TextAt(b, 1056, 41), std::string(40, 'M'));
    EXPECT_EQ(TextAt(b, 1097, 21), std::string(20, 'S'));
    EXPECT_EQ(TextAt(b, 1118, 9), "R9999999");
    engine.ReleaseEngine();
}

// Progress values a download reported, in order.
void Record(void* context, int progress) {
    // The context must be the std::vector<int>* that was handed to DownloadMicrocode with this
    // callback.
    static_cast<std::vector<int>*>(context)->push_back(progress);
}

// A successful download reports every tenth percent from 0 to 100.
const std::vector<int> kFullProgress = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

// Sends `image` to one drive of a fresh machine and reports the outcome.
struct Outcome {
    int result;
    std::vector<int> progress;
    std::string revisionAfter;
};

// Each call builds its own machine, so no case sees drive state left by another. Drive 0 is
// selected first, because a download with nothing selected fails. The revision is read back
// through UpdateDevice, and "(no record)" shows when it returns nullptr.
Outcome Download(const nlohmann::json& drive, const std::string& image, uint8_t mode) {
    TestMachine machine(ProfileWithDrives({drive}));
    qzutest::WriteHostFile(machine.Host("C:\\Temp\\update.flu"), image);
    Engine engine;
    EXPECT_TRUE(engine.LoadEngine(BuiltEngine()));
    EXPECT_EQ(engine.DoDeviceScan(), 1);
    engine.SelectDevice(0);
    Outcome out;
    out.result = engine.DownloadMicrocode("C:\\Temp\\update.flu", mode, &Record, &out.progress);
    const DriveRecord* after = engine.UpdateDevice(0);
    out.revisionAfter = after ? after->revision : "(no record)";
    engine.ReleaseEngine();
    return out;
}

const std::string kModel = "Qelvari QX500 256GB";

// update lets the keys of extra replace or add to the drive's default fields.
nlohmann::json QX500(const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json d = Drive(kModel, "QX5A19000123", "R0100000", 0);
    d.update(extra);
    return d;
}

TEST(EngineLibrary, ModesFailuresAndImageChecks) {
    // The image names two models separated by ';', and only the second one is this drive's. So a
    // model anywhere in the list must match.
    const std::string good = FlufImage("Qelvari QX300 128GB;" + kModel, "R0200000");
    const std::string raw = "raw firmware bytes without a header";
    struct Case {
        const char* name;
        nlohmann::json drive;
        std::string image;
        uint8_t mode;
        bool ok;
        std::vector<int> progress;
        const char* revision; // reported right after the download
    };
    // A failed download reports progress only up to where it stopped: failing at 35 gives 0
    // through 30 and then 35, and failing at 0 gives {0}. Mode 0x0E and "keep the old revision"
    // succeed but still report R0100000.
    const Case cases[] = {
        {"mode 0x03 at once", QX500(), good, 0x03, true, kFullProgress, "R0200000"},
        {"mode 0xF3 at once", QX500(), good, 0xF3, true, kFullProgress, "R0200000"},
        {"mode 0x0E waits for a power cycle", QX500({{"mode_0e", true}}), good, 0x0E, true,
         kFullProgress, "R0100000"},
        {"mode 0x0E refused by a drive without it", QX500(), good, 0x0E, false, {}, "R0100000"},
        {"unknown mode", QX500(), good, 0x07, false, {}, "R0100000"},
        {"refuse", QX500({{"failure", {{"refuse", true}}}}), good, 0x03, false, {}, "R0100000"},
        {"fail at 35%",
         QX500({{"failure", {{"fail_at_percent", 35}}}}),
         good,
         0x03,
         false,
         {0, 10, 20, 30, 35},
         "R0100000"},
        {"fail at 0%",
         QX500({{"failure", {{"fail_at_percent", 0}}}}),
         good,
         0x03,
         false,
         {0},
         "R0100000"},
        {"keep the old revision", QX500({{"failure", {{"keep_old_revision", true}}}}), good, 0x03,
         true, kFullProgress, "R0100000"},
        {"not updatable from Windows",
         QX500({{"in_system_update", false}}),
         good,
         0x03,
         false,
         {},
         "R0100000"},
        {"image for other models",
         QX500(),
         FlufImage("Qelvari QX500 512GB", "R0200000"),
         0x03,
         false,
         {},
         "R0100000"},
        {"bad hash",
         QX500(),
         FlufImage(kModel, "R0200000", "QX500 firmware R0200000 paylOad"),
         0x03,
         false,
         {},
         "R0100000"},
        {"header without its payload",
         QX500(),
         good.substr(0, good.size() - 3),
         0x03,
         false,
         {},
         "R0100000"},
        {"raw image refused", QX500(), raw, 0x03, false, {}, "R0100000"},
        {"raw image accepted, revision unknown", QX500({{"accepts_raw_image", true}}), raw, 0x03,
         true, kFullProgress, "R0100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out = Download(c.drive, c.image, c.mode);
        // Only a result of 0 counts as success. Any other value is a failure.
        EXPECT_EQ(out.result == 0, c.ok) << "result " << out.result;
        EXPECT_EQ(out.progress, c.progress);
        EXPECT_EQ(out.revisionAfter, c.revision);
    }
}

TEST(EngineLibrary, FirmwareSurvivesTheEngineAndActivatesAtPowerCycle) {
    nlohmann::json deferred = Drive(kModel, "QX5B00000002", "R0100000", 1);
    deferred["mode_0e"] = true;
    TestMachine machine(
        ProfileWithDrives({QX500(), deferred, Drive(kModel, "QX5C00000003", "R0100000", 2)}));
    qzutest::WriteHostFile(machine.Host("C:\\Temp\\update.flu"), FlufImage(kModel, "R0200000"));
    Engine engine;
    ASSERT_TRUE(engine.LoadEngine(BuiltEngine()));
    engine.DoDeviceScan();
    // Nothing has been selected since the scan, so the download must not succeed.
    EXPECT_NE(engine.DownloadMicrocode("C:\\Temp\\update.flu", 0x03, nullptr, nullptr), 0)
        << "no drive selected";
    engine.SelectDevice(0);
    EXPECT_EQ(engine.DownloadMicrocode("C:\\Temp\\update.flu", 0x03, nullptr, nullptr), 0);
    engine.SelectDevice(1);
    EXPECT_EQ(engine.DownloadMicrocode("C:\\Temp\\update.flu", 0x0E, nullptr, nullptr), 0);
    // After unselecting, a download fails again, even though drives 0 and 1 were updated before.
    engine.UnselectDevice();
    EXPECT_NE(engine.DownloadMicrocode("C:\\Temp\\update.flu", 0x03, nullptr, nullptr), 0);
    engine.ReleaseEngine();

    // A fresh engine each time shows that the firmware persists in the machine after the engine
    // that wrote it is released.
    auto revisions = [&] {
        Engine again;
        EXPECT_TRUE(again.LoadEngine(BuiltEngine()));
        EXPECT_EQ(again.DoDeviceScan(), 3);
        std::vector<std::string> out;
        for (int i = 0; i < 3; ++i)
            out.push_back(again.GetDevice(i)->revision);
        again.ReleaseEngine();
        return out;
    };
    EXPECT_EQ(revisions(), (std::vector<std::string>{"R0200000", "R0100000", "R0100000"}));
    // The power cycle activates drive 1's deferred image. Drive 2 was never updated, so it keeps
    // R0100000.
    ASSERT_TRUE(win::machine::PowerCycle());
    EXPECT_EQ(revisions(), (std::vector<std::string>{"R0200000", "R0200000", "R0100000"}));
}

} // namespace
