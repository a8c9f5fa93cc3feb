// The whole road of an in-system update on the program's own page, for each outcome: a click on
// the drive, Update Firmware, the warning, its confirm, the progress bar moving, the result page.
#include "UpdateDialogue.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "win/machine/drive_firmware.h"

#include <algorithm>

namespace {

using namespace updatetest;
using qzutest::EngineDrive;

// Drive 0 updates; drive 1 takes the firmware at the next power cycle (mode 0x0E); drive 2 has
// its password set and is listed under the release's password lock; drive 3 fails at 40 %.
nlohmann::json OutcomeMachine() {
    nlohmann::json p = qzutest::BaseProfile();
    p["drives"] = {EngineDrive("Qelvari QX500 256GB", "QX5A19000123", "R0100000", 0),
                   EngineDrive("Qelvari QX500 512GB", "QX5B19000456", "R0100000", 1),
                   EngineDrive("Qelvari QX300 128GB", "QX3C18000789", "R0100000", 2),
                   EngineDrive("Qelvari QX300 256GB", "QX3D18000321", "R0100000", 3)};
    p["drives"][1]["mode_0e"] = true;
    p["drives"][2]["password_enabled"] = true;
    p["drives"][3]["failure"] = {{"fail_at_percent", 40}};
    return p;
}

int MessageType(qzutest::PageDriver& page) {
    int type = -1;
    page.OnWindowThread([&] { type = g_UpdaterInfo.m_Message_Type; });
    return type;
}

// The bar moved from 0 up to `last` in steps, never back.
void ExpectMoved(const std::vector<int>& widths, int last) {
    ASSERT_GE(widths.size(), 4u) << "the bar moved during the transfer";
    EXPECT_EQ(widths.front(), 0);
    EXPECT_EQ(widths.back(), last);
    EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()));
}

struct Outcome {
    const char* name;
    int index;
    const char* model;
    const char* serial;
    bool offered; // the home page offers the update
    const char* resultText;
    int message;
    int barLast; // where the bar stops; -1: nothing was sent, the bar never moved
    int mode;
    bool engineAccepts;
};

const Outcome kOutcomes[] = {
    {"success", 0, "Qelvari QX500 256GB", "QX5A19000123", true,
     "The firmware on your SSD Qelvari QX500 256GB was successfully updated to version R0200000.",
     MSG_NONE, 100, 0x03, true},
    {"engine failure", 3, "Qelvari QX300 256GB", "QX3D18000321", true,
     "The firmware update did not complete successfully. Device serial: QX3D18000321, firmware "
     "version: R0100000",
     MSG_UPDATE_FAILED, 40, 0x03, false},
    {"password refusal", 2, "Qelvari QX300 128GB", "QX3C18000789", false,
     "cannot be updated because a password is set on the SSD", MSG_PASSWORD_LOCKED, -1, 0, false},
    {"firmware active at the next power cycle", 1, "Qelvari QX500 512GB", "QX5B19000456", true,
     "Please power cycle the system to activate the new firmware.", MSG_OLD_REVISION, 100, 0x0E,
     true},
};

// Walks `c` from the click on its drive to its result page.
void WalkToResult(qzutest::PageDriver& page, const Outcome& c) {
    ASSERT_TRUE(SelectDrive(page, c.index, c.model));
    if (c.offered) {
        ASSERT_TRUE(ConfirmUpdate(page));
        EXPECT_TRUE(page.WaitFor([&] { return page.Visible("#FwDownloadProgressLayer"); }));
        EXPECT_NE(MessageText(page).find(kUpdating), std::string::npos);
    } else {
        EXPECT_FALSE(page.Visible(kUpdateButton)) << "the page offers no update";
        // A page drawn before the password was set still has its button.
        page.Run("external.NavFirmwareDownload(0)");
        ASSERT_TRUE(page.WaitForText(kWarning));
        RecordProgress(page);
        ASSERT_TRUE(Press(page, kConfirmButton));
    }
    ASSERT_TRUE(page.WaitForText(c.resultText));
    std::string shot = std::string("update-") + c.name;
    std::replace(shot.begin(), shot.end(), ' ', '-');
    page.Screenshot(shot);
}

TEST(UpdateRoad, EachOutcomeShowsItsResultPage) {
    qzutest::ProgramWindow window(OutcomeMachine());
    const auto& machine = window.machine;
    window.Run([&](qzutest::PageDriver& page) {
        size_t sent = 0;
        for (const Outcome& c : kOutcomes) {
            SCOPED_TRACE(c.name);
            WalkToResult(page, c);
            EXPECT_EQ(MessageType(page), c.message);
            auto downloads = machine.Events(kDownloads);
            if (c.barLast < 0) {
                std::vector<int> bar = RecordedProgress(page);
                EXPECT_TRUE(std::all_of(bar.begin(), bar.end(), [](int w) { return w == 0; }));
                EXPECT_EQ(downloads.size(), sent) << "nothing was sent to the engine";
                ASSERT_TRUE(page.Click("a.flatButtonR"));
                continue;
            }
            ExpectMoved(RecordedProgress(page), c.barLast);
            ASSERT_EQ(downloads.size(), ++sent);
            EXPECT_EQ(downloads.back()["serial"], c.serial);
            EXPECT_EQ(downloads.back()["mode"], c.mode);
            EXPECT_EQ(downloads.back()["result"] == 0, c.engineAccepts);
            if (c.message == MSG_OLD_REVISION)
                break; // its power-off ends the walk
            ASSERT_TRUE(page.Click("a.flatButtonR"));
            if (c.message == MSG_NONE) {
                // The rescan shows the drive on its new firmware.
                page.Run("refreshDevices()");
                ASSERT_TRUE(page.WaitFor([&] { return window.scansDone == 2; }, 20));
                EXPECT_TRUE(page.WaitForText("The firmware is up to date."));
                EXPECT_EQ(page.Value("[...document.querySelectorAll('#ContentsLayer tr')].some("
                                     "r => /Current Firmware Version\\s*R0200000/.test("
                                     "r.innerText))"),
                          "true");
            }
        }
        // The power-off button asks the machine to power off, and the window closes.
        ASSERT_TRUE(Press(page, "a.flatButtonG[href*='SystemShutdown']"));
        EXPECT_TRUE(page.WaitFor([] { return t_GuiMainWnd->m_hWnd == nullptr; }));
    });
    std::vector<std::string> requests;
    for (const auto& e : machine.Events("exit_windows"))
        requests.push_back(e["request"].get<std::string>() + (e["accepted"] ? " accepted" : ""));
    EXPECT_EQ(requests, std::vector<std::string>{"power off accepted"});
    EXPECT_EQ(win::machine::ReadDriveFirmware()["QX5B19000456"].revision, "R0200000")
        << "the power cycle started the firmware sent in mode 0x0E";
}

} // namespace
