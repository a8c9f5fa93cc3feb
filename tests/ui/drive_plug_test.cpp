// Drives plugged in and unplugged with the machine tool while the program's window shows: the
// disk notification rescans and the drive list follows, keeping the selected drive.
#include "support/ProgramWindow.h"
#include "ui/CGuiDriver.h"

#include <gtest/gtest.h>

namespace {

const std::string kTool = QZU_PROGRAM_DIR "/qzu-machine";
const std::string kNewDrive = R"({"model": "Qelvari QX500 1TB", "serial": "QX5D20000999",
                                  "revision": "R0110000", "sectors": 2000409264})";

// Whether the drive list shows the drives named in `expected` (JSON), top to bottom; the list
// shown last is left in `listed`.
bool ShowsDrives(qzutest::PageDriver& page, const std::string& expected, std::string& listed) {
    return page.WaitFor([&] {
        listed = qzutest::PageValue(t_GuiMainWnd->m_hWndHost,
                                    "Array.from(document.querySelectorAll('#DevicesLayer "
                                    ".text_overflow')).map(e => e.innerText.trim())");
        return listed == expected;
    });
}

TEST(ProgramWindow, PluggedDriveAppearsAndUnpluggedDriveGoes) {
    qzutest::ProgramWindow window;
    window.Run([&](qzutest::PageDriver& page) {
        std::string listed;
        EXPECT_TRUE(ShowsDrives(
            page, R"(["Qelvari QX500 256GB","Qelvari QX500 512GB","Qelvari QX300 128GB"])", listed))
            << listed;
        auto plug = qzutest::RunProcess({kTool, "plug", window.machine.folder, kNewDrive}, {});
        ASSERT_EQ(plug.exitCode, 0) << plug.err;
        EXPECT_TRUE(ShowsDrives(page,
                                R"(["Qelvari QX500 256GB","Qelvari QX500 512GB",)"
                                R"("Qelvari QX300 128GB","Qelvari QX500 1TB"])",
                                listed))
            << listed;
        EXPECT_EQ(page.Text(".driveSelected"), "Qelvari QX500 256GB");

        auto unplug =
            qzutest::RunProcess({kTool, "unplug", window.machine.folder, "QX5B19000456"}, {});
        ASSERT_EQ(unplug.exitCode, 0) << unplug.err;
        EXPECT_TRUE(ShowsDrives(
            page, R"(["Qelvari QX500 256GB","Qelvari QX300 128GB","Qelvari QX500 1TB"])", listed))
            << listed;
        EXPECT_EQ(page.Text(".driveSelected"), "Qelvari QX500 256GB");
        page.Screenshot("drive-plugged-and-unplugged");
    });
}

} // namespace
