// The firmware update page (the home page) for the selected drive.
#include "builders_fixture.h"
#include "ui/Builders.h"

#include <filesystem>

namespace {

using buildertest::BuilderTest;
using buildertest::Disabled;
using buildertest::Drive;
using buildertest::Green;
using buildertest::Part;
using buildertest::Red;

// The caption shared by both states of the update button; only the enabled one carries the
// download action.
const std::string kUpdate = "<nobr>Update Firmware</nobr>";
const std::string kDisabled = Disabled(kUpdate);
const std::string kEnabled = Green("href=\"javascript:external.NavFirmwareDownload(0);\"", kUpdate);
const std::string kDescription =
    "<tr><td colspan='2' class='textWhiteGrayDesc'>This program allows "
    "you to update the firmware on your Qelvari SSD.<br><br></td></tr>";
// The block the home page is expected to put in the "none" part when no drive is selected or can
// be updated.
const std::string kPlug = "<div class='plugDrive'>Please connect a valid Qelvari SSD and click the "
                          "refresh icon on the left.</div>";

// Four title/value rows in a fixed order: model, serial number, capacity, current firmware.
std::string SummaryRows(const std::string& model, const std::string& serial,
                        const std::string& capacity, const std::string& revision) {
    auto row = [](const std::string& title, const std::string& value) {
        return "<tr><td class='summaryTitle'>" + title + "</td><td class='summaryValue'>" + value +
               "</td></tr>";
    };
    return row("Model", model) + row("Serial Number", serial) + row("Capacity", capacity) +
           row("Current Firmware Version", revision);
}

std::string NewFirmwareRow(const std::string& version) {
    return "<tr><td class='summaryTitle'>New Firmware Version</td><td "
           "class='summaryNewFirmware'>" +
           version + "</td></tr>";
}

// The summary of a default Drive; "256GB" is the capacity the page is expected to show for the
// default 500118192 sectors.
const std::string kRows = SummaryRows("Qelvari QX100 128GB", "S0001", "256GB", "R0100000");

class FirmwarePage : public BuilderTest {
  protected:
    void SetUp() override {
        BuilderTest::SetUp();
        // QX100 is listed under the password-lock tag and QX200 only under the mixed tag, so a
        // password stops the update for the default model but not for QX200.
        WriteReleaseFile("QelUpdater.cfg", "[NOTSUPPORTFFU_PASSWORDLOCK]\r\n"
                                           "\"Qelvari QX100 128GB\",\"R0100000\"\r\n"
                                           "[USE_MIXEDFFU]\r\n"
                                           "\"Qelvari QX200 256GB\",\"R0100000\"\r\n");
    }
};

TEST_F(FirmwarePage, HomePageOfferByDrive) {
    struct Case {
        const char* why;
        Drive drive;
        std::string rows, ffu, protectedDesc, button;
    };
    // Each drive differs from the default Drive in the fields set on it; the rest keep the
    // defaults, revision R0100000 and offer R0200000.
    Drive current;
    // Lower case against the offer "R0200000": the page is still expected to call the drive up to
    // date.
    current.revision = "r0200000";
    Drive noInSystem;
    noInSystem.inSystemUpdate = false;
    Drive lockedListed;
    lockedListed.password = true;
    Drive lockedUnlisted = lockedListed;
    lockedUnlisted.model = "Qelvari QX200 256GB";
    Drive noOffer;
    noOffer.newFwVersion = "";
    // Only a download brings a server's newer version; the button sends the release's image.
    Drive serverNewer;
    // SetDrives stores this server version as the new version and keeps R0200000 as the release
    // version; the case expects R0200000 in the row, text and button.
    serverNewer.isNew = 1;
    serverNewer.serverFwVersion = "R0300000";
    Drive currentServerNewer = serverNewer;
    currentServerNewer.revision = "R0200000";
    // Each case lists the expected rows, ffu text, protected text and button; a part left as its
    // tag means the builder did not fill it.
    const Case cases[] = {
        {"newer firmware", Drive{}, kRows + NewFirmwareRow("R0200000"),
         "A new firmware version R0200000 is available for your SSD.", "<TAG_PROTECTED_SSD_DESC/>",
         kEnabled},
        {"up to date, revision in other case", current,
         SummaryRows("Qelvari QX100 128GB", "S0001", "256GB", "r0200000"),
         "The firmware is up to date.", "<TAG_PROTECTED_SSD_DESC/>", kDisabled},
        {"no in-system update, whatever the revision", noInSystem, kRows, "<TAG_FFU_DESC/>",
         "The firmware on your SSD doesn’t support updating in Windows.", kDisabled},
        {"password set, listed in the option file", lockedListed,
         kRows + NewFirmwareRow("R0200000"), "<TAG_FFU_DESC/>",
         "Your SSD is password protected in your BIOS, therefore you cannot do a firmware update. "
         "Please remove this password from your BIOS to enable firmware update.",
         kDisabled},
        {"password set, model listed only under another tag", lockedUnlisted,
         SummaryRows("Qelvari QX200 256GB", "S0001", "256GB", "R0100000") +
             NewFirmwareRow("R0200000"),
         "<TAG_FFU_DESC/>", "<TAG_PROTECTED_SSD_DESC/>", kEnabled},
        {"no firmware on offer", noOffer, kRows, "<TAG_FFU_DESC/>", "<TAG_PROTECTED_SSD_DESC/>",
         kDisabled},
        {"newer on the server: the release's version is offered", serverNewer,
         kRows + NewFirmwareRow("R0200000"),
         "A new firmware version R0200000 is available for your SSD.", "<TAG_PROTECTED_SSD_DESC/>",
         kEnabled},
        {"release installed, newer on the server: up to date here", currentServerNewer,
         SummaryRows("Qelvari QX100 128GB", "S0001", "256GB", "R0200000"),
         "The firmware is up to date.", "<TAG_PROTECTED_SSD_DESC/>", kDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SetDrives({c.drive}, 0);
        // Reset so the check on visibility proves that this Show call set it.
        layers[LAYER_CONTENTS].visible = 0;
        UIFirmwareUpdate().Show(layers, 5);
        const std::string& text = layers[LAYER_CONTENTS].content;
        // While a drive is selected the no-drive part keeps its tag.
        EXPECT_EQ(Part(text, "none"), "<TAG_NO_DRIVE_SUMMARY/>");
        EXPECT_EQ(Part(text, "rows"), c.rows);
        EXPECT_EQ(Part(text, "desc"), kDescription);
        EXPECT_EQ(Part(text, "ffu"), c.ffu);
        EXPECT_EQ(Part(text, "protected"), c.protectedDesc);
        EXPECT_EQ(Part(text, "button"), c.button);
        EXPECT_EQ(layers[LAYER_CONTENTS].visible, 1);
    }
}

// The online check's part: its button on the home page, a wait with a cancel button while it
// runs, and its verdict afterwards, where the server's version is only text.
TEST_F(FirmwarePage, OnlineCheckPartByPageAndVerdict) {
    // The check button; it sits beside the hint on the home page and beside each verdict.
    const std::string check = Green("href=\"javascript:external.CheckForFirmwareUpdates();\"",
                                    "<nobr>Check for Updates</nobr>");
    // One online-check block: a text div with the given class and an action div holding the
    // button.
    auto part = [](const std::string& cls, const std::string& text, const std::string& button) {
        return "<div class='" + cls + "'>" + text + "</div><div class='onlineCheckAction'>" +
               button + "</div>";
    };
    const std::string hint =
        part("onlineCheckText", "Click 'Check for Updates' to look for a newer version.", check);
    const std::string hostile = "R03<img src=x onerror=\"alert('x')\">";
    // The hostile version with & < > " ' replaced by entities, expected both in the new-version
    // row and in the verdict.
    const std::string hostileShown = "R03&lt;img src=x onerror=&quot;alert(&#39;x&#39;)&quot;&gt;";
    struct Case {
        const char* why;
        // `page` is passed to Show; `isNew` sets the drive's check verdict, where the fixture's
        // default is -1.
        int page, isNew;
        std::string version, rows, desc, button, check;
    };
    // Pages 5 and 6 with isNew -1 give the home page; page 8 the wait; 6 and 7 a verdict with the
    // other parts left as tags; page 0 has no check part.
    const Case cases[] = {
        {"home page: the offer and the check button", 5, -1, "R0200000",
         kRows + NewFirmwareRow("R0200000"), kDescription, kEnabled, hint},
        {"home page after a check: the same", 5, 0, "R0200000", kRows + NewFirmwareRow("R0200000"),
         kDescription, kEnabled, hint},
        {"while the check runs", 8, -1, "R0200000", kRows, "<TAG_DESCRIPTION_HTML/>",
         "<TAG_BUTTON/>",
         part("onlineCheckText",
              "Please wait...&nbsp;&nbsp;<img align=\"middle\" src=\"IMG/loader.gif\"/>",
              Red("href=\"javascript:external.DownloadFirmwareCancel();\"",
                  "<nobr>&nbsp;&nbsp;Cancel&nbsp;&nbsp;</nobr>"))},
        {"newer firmware listed", 6, 1, "R0300000", kRows + NewFirmwareRow("R0300000"),
         "<TAG_DESCRIPTION_HTML/>", "<TAG_BUTTON/>",
         part("onlineCheckText onlineCheckNew",
              "A new firmware version R0300000 is available for your SSD.", check)},
        {"none listed, page 7 alike", 7, 0, "R0200000", kRows, "<TAG_DESCRIPTION_HTML/>",
         "<TAG_BUTTON/>", part("onlineCheckText", "Latest firmware is installed.", check)},
        {"a server version with markup stays text", 6, 1, hostile,
         kRows + NewFirmwareRow(hostileShown), "<TAG_DESCRIPTION_HTML/>", "<TAG_BUTTON/>",
         part("onlineCheckText onlineCheckNew",
              "A new firmware version " + hostileShown + " is available for your SSD.", check)},
        {"verdict page of a drive not checked: the home page", 6, -1, "R0200000",
         kRows + NewFirmwareRow("R0200000"), kDescription, kEnabled, hint},
        {"page 0: the summary only", 0, 1, "R0300000", kRows, "<TAG_DESCRIPTION_HTML/>",
         "<TAG_BUTTON/>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Drive drive;
        drive.isNew = c.isNew;
        // With serverFwVersion empty, SetDrives copies this version into both the release and the
        // new version fields.
        drive.newFwVersion = c.version;
        SetDrives({drive}, 0);
        UIFirmwareUpdate().Show(layers, c.page);
        const std::string& text = layers[LAYER_CONTENTS].content;
        EXPECT_EQ(Part(text, "rows"), c.rows);
        EXPECT_EQ(Part(text, "desc"), c.desc);
        EXPECT_EQ(Part(text, "button"), c.button);
        EXPECT_EQ(Part(text, "check"), c.check);
    }
}

TEST_F(FirmwarePage, NoDriveShowsThePlugRequestAndTheSupportedDrives) {
    // Three profile lines: the test expects the table to list both Qelvari lines, QX200 with "All"
    // for its empty version, and leave out "Other X1".
    const std::string profile = "[QelUpdater Update Profile]\r\n"
                                "\"Qelvari QX100 128GB\",\"R0100000\",\"R0200000\",\"a.flu\"\r\n"
                                "\"Qelvari QX200 256GB\",\"\",\"R0300000\",\"b.flu\"\r\n"
                                "\"Other X1\",\"\",\"X2\",\"x.flu\"\r\n";
    const std::string targets =
        "<div class='supportedModels'>This version of the ZOD Urizavu supports the following model "
        "string(s) and firmware version(s):</div><div class='targetDrivesScroll'><table "
        "class='targetDrives'><tr><th class='tableModel'>Model</th><th class='tableCurrentFW'>"
        "Firmware Version</th></tr><tr><td class='tableModel'>Qelvari QX100 128GB</td><td "
        "class='tableCurrentFW'>R0100000</td></tr><tr><td class='tableModel'>Qelvari QX200 "
        "256GB</td><td class='tableCurrentFW'>All</td></tr></table></div>";
    Drive unlisted;
    // An unlisted drive is still a record but does not count as updatable.
    unlisted.listed = false;
    struct Case {
        const char* why;
        const char* profile;
        std::vector<Drive> drives;
        int selected;
        std::string block;
    };
    // The last case has an updatable drive but selection -1, and still expects the plug request.
    const Case cases[] = {
        {"no drive, supported models", profile.c_str(), {}, 0, kPlug + targets},
        {"only drives without update", profile.c_str(), {unlisted}, 0, kPlug + targets},
        {"no drive, empty profile", "", {}, 0, kPlug},
        {"no drive, no profile", nullptr, {}, 0, kPlug},
        {"updatable drive but none selected", profile.c_str(), {Drive{}}, -1, kPlug + targets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Removed before each case so the nullptr case finds no profile left by an earlier case.
        std::filesystem::remove(machine.Host(std::string(kTmp) + "qelupdater.PRO"));
        if (c.profile)
            WriteReleaseFile("qelupdater.PRO", c.profile);
        SetDrives(c.drives, c.selected);
        UIFirmwareUpdate().Show(layers, 5);
        const std::string& text = layers[LAYER_CONTENTS].content;
        EXPECT_EQ(Part(text, "none"), c.block);
        // With no drive in the summary, the rows, button and check parts stay as tags or empty.
        EXPECT_EQ(Part(text, "rows"), "<TAG_DRIVE_SUMMARY/>");
        EXPECT_EQ(Part(text, "button"), "<TAG_BUTTON/>");
        EXPECT_EQ(Part(text, "check"), "") << "no drive to check";
    }
}

} // namespace
