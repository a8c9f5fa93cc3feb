// The download mode an update hands the engine, from the property file's fwMode, the drive's
// record and the release's mixed option, as the engine records it.
#include "UpdateDialogue.h"

#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"

namespace {

using namespace updatetest;
using qzutest::EngineDrive;

struct ModeCase {
    const char* name;
    nlohmann::json drive;
    const char* fwMode; // as the online check left it; empty before any check
    int mode;
};

nlohmann::json Drive(const char* model, const char* serial, const char* revision, int number,
                     bool mode0E) {
    nlohmann::json d = EngineDrive(model, serial, revision, number);
    d["mode_0e"] = mode0E;
    return d;
}

// The demo release lists the QX700 family under "[USE_MIXEDFFU]" at R0150000.
const ModeCase kCases[] = {
    {"mode3 in any case wins over the drive's 0x0E",
     Drive("Qelvari QX500 256GB", "M1", "R0100000", 0, true), "MoDe3", 0x03},
    {"mode3 with the mixed option", Drive("Qelvari QX700 480GB", "M2", "R0150000", 1, true),
     "mode3", 0xF3},
    {"no check yet: the drive's 0x0E", Drive("Qelvari QX500 512GB", "M3", "R0100000", 2, true), "",
     0x0E},
    {"mode7 and the drive's 0x0E", Drive("Qelvari QX300 128GB", "M4", "R0100000", 3, true), "mode7",
     0x0E},
    {"no 0x0E: the mixed option", Drive("Qelvari QX700 960GB", "M5", "R0150000", 4, false), "",
     0xF3},
    {"no 0x0E and no option", Drive("Qelvari QX300 256GB", "M6", "R0100000", 5, false), "", 0x03},
};

// The drives' update state outlives a window, as it outlives a rescan: the next test starts
// before any online check again.
struct ForgetModes {
    ~ForgetModes() {
        auto lock = LockInventory();
        for (CDevice& device : g_UpdaterInfo.m_arrDevices)
            device.m_firmware_update.fwMode.clear();
    }
};

TEST(UpdateModes, ModeFollowsPropertyFileDriveAndOption) {
    ForgetModes forget;
    nlohmann::json profile = qzutest::BaseProfile();
    profile["drives"] = nlohmann::json::array();
    for (const ModeCase& c : kCases)
        profile["drives"].push_back(c.drive);
    qzutest::ProgramWindow window(profile);
    window.Run([&](qzutest::PageDriver& page) {
        for (size_t i = 0; i < std::size(kCases); ++i) {
            const ModeCase& c = kCases[i];
            SCOPED_TRACE(c.name);
            const std::string model = c.drive["model"];
            ASSERT_TRUE(SelectDrive(page, static_cast<int>(i), model));
            page.OnWindowThread([&] {
                auto lock = LockInventory();
                g_UpdaterInfo.m_arrDevices[i].m_firmware_update.fwMode = c.fwMode;
            });
            ASSERT_TRUE(ConfirmUpdate(page));
            // 0x0E runs the new firmware only after a power cycle: the drive asks for one.
            ASSERT_TRUE(page.WaitForText(c.mode == 0x0E ? "Please power cycle the system"
                                                        : "was successfully updated"));
            auto downloads = window.machine.Events(kDownloads);
            ASSERT_EQ(downloads.size(), i + 1);
            EXPECT_EQ(downloads[i]["serial"], c.drive["serial"]);
            EXPECT_EQ(downloads[i]["mode"], c.mode);
            EXPECT_EQ(downloads[i]["result"], 0);
            ASSERT_TRUE(page.Click("a.flatButtonR"));
        }
    });
}

} // namespace
