// The home page as a user reads it, one case per verdict on the selected drive, and the page of
// a machine without a drive this release can update.
#include "ProgramPage.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"

#include <gtest/gtest.h>

namespace {

using qzutest::EngineDrive;
using qzutest::PageDriver;

// Takes the drive by value and returns the changed copy, so one expression can build a drive and
// set one option on it inside the array literal below. For example, WithOption(d,
// "password_enabled", true) yields d with that key set to true, and d itself is not changed.
nlohmann::json WithOption(nlohmann::json drive, const char* option, bool value) {
    drive[option] = value;
    return drive;
}

// Each drive's position in drives is also the number passed to DeviceSelected, so a case's index
// picks both the row to click and the drive to compare against. The cases click 1, 2, 3, 4 and
// then 0. Index 0 comes last, so after the loop the selected drive is one whose expected button is
// the enabled flatButtonG.
TEST(HomePage, EachVerdictOnTheSelectedDrive) {
    nlohmann::json drives = nlohmann::json::array({
        EngineDrive("Qelvari QX500 256GB", "QX5A19000123", "R0100000", 0),
        EngineDrive("Qelvari QX500 512GB", "QX5B19000456", "R0200000", 1),
        WithOption(EngineDrive("Qelvari QX300 128GB", "QX3C18000789", "R0100000", 2),
                   "password_enabled", true),
        WithOption(EngineDrive("Qelvari QX500 512GB", "QX5B19000999", "R0100000", 3),
                   "password_enabled", true),
        WithOption(EngineDrive("Qelvari QX500 1TB", "QX5D20000001", "R0110000", 4),
                   "in_system_update", false),
    });
    // The texts are read from g_UpdaterInfo only after the window is built, so the expected
    // strings in cases are the ones that were loaded.
    qzutest::ProgramWindow window(pagetest::MachineWith(drives)); // loads the texts
    const CultureText& t = g_UpdaterInfo.m_culture;
    // An empty status or warning means that part must be hidden and have no text (checked together
    // below). An empty newFirmware means the summary has no fifth row.
    struct Case {
        const char* why;
        int index;
        std::string status;      ///< the verdict's text
        std::string warning;     ///< the protection text
        const char* button;      ///< class of the update button
        const char* newFirmware; ///< the new version's row, "" when none
    } cases[] = {
        {"up to date", 1, t.m_strFirmwareUpToDate, "", "flatButtonDisable", ""},
        {"password set, listed", 2, "", t.m_strBiosPasswordProtected, "flatButtonDisable",
         "R0200000"},
        {"password set, not listed", 3, "", "", "flatButtonG", "R0200000"},
        {"no update in the system", 4, "", t.m_strNoWindowsUpdateSupport, "flatButtonDisable", ""},
        {"new firmware", 0, "A new firmware version R0200000 is available for your SSD.", "",
         "flatButtonG", "R0200000"},
    };
    window.Run([&](PageDriver& page) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            // The index into drives is the same one the click passes to DeviceSelected, so the
            // expected model, serial and revision come from the drive that was clicked.
            const nlohmann::json& drive = drives[c.index];
            // A user clicks the drive's row; the selected row has no link.
            ASSERT_TRUE(page.Click("a.driveUnselected[href='javascript:external.DeviceSelected(" +
                                   std::to_string(c.index) + ");']"));
            // Value returns the script result as JSON text, so the boolean from the double
            // negation comes back as "false" when the selected row holds no link.
            EXPECT_EQ(page.Text(".driveSelected"), drive["model"]);
            EXPECT_EQ(page.Value("!!document.querySelector('.driveSelected a')"), "false");
            EXPECT_EQ(page.Text("#FooterLayer"), drive["model"]);

            EXPECT_EQ(pagetest::TextOf(page, ".fwDescription"),
                      pagetest::PlainText(page, t.m_strProgramIntro));
            // The capacity row is expected to read 256GB for every drive, including the ones whose
            // model names say 512GB and 1TB.
            nlohmann::json summary = {
                "Model " + drive["model"].get<std::string>(),
                "Serial Number " + drive["serial"].get<std::string>(), "Capacity 256GB",
                "Current Firmware Version " + drive["revision"].get<std::string>()};
            // This tests the first character, so only a non-empty version adds a row. The "new
            // firmware" case gives five rows ending in "New Firmware Version R0200000", while "up
            // to date" keeps four.
            if (*c.newFirmware)
                summary.push_back(std::string("New Firmware Version ") + c.newFirmware);
            // Each row's text has its whitespace collapsed. A row with zero offsetHeight maps to
            // null and is then filtered out, so only rows that are shown are compared, in page
            // order, against the JSON dump of summary.
            EXPECT_EQ(page.Value("Array.prototype.map.call(document.querySelectorAll("
                                 "'.summaryTable tr'), function (r) { return r.offsetHeight ?"
                                 " r.innerText.replace(/\\s+/g, ' ').trim() : null; })"
                                 ".filter(function (r) { return r; })"),
                      summary.dump());
            // Visibility and text are checked as a pair, so a case expecting no status fails both
            // when the element shows and when hidden text is left in it.
            EXPECT_EQ(page.Visible(".fwStatus"), !c.status.empty());
            EXPECT_EQ(pagetest::TextOf(page, ".fwStatus"), c.status);
            EXPECT_EQ(page.Visible(".fwProtected"), !c.warning.empty());
            EXPECT_EQ(pagetest::TextOf(page, ".fwProtected"), pagetest::PlainText(page, c.warning));
            // The class name is compared as JSON text: flatButtonG must come back as
            // "\"flatButtonG\"", matching how Value reports a string.
            EXPECT_EQ(page.Value("document.querySelector('.fwAction a').className"),
                      nlohmann::json(c.button).dump());
            EXPECT_EQ(pagetest::TextOf(page, ".fwAction a"), "Update Firmware");
            // The computed pointer-events, rather than the class alone, is checked, so the style
            // sheet really blocks clicks on a disabled button and not on an enabled one.
            EXPECT_EQ(page.Value("getComputedStyle(document.querySelector('.fwAction a'))"
                                 ".pointerEvents == 'none'"),
                      std::string(c.button) == "flatButtonDisable" ? "true" : "false")
                << "a disabled button takes no click";
            EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});
        }
        // The enabled button starts the update dialogue.
        EXPECT_TRUE(page.Click(".fwAction a.flatButtonG"));
        EXPECT_EQ(t_GuiMainWnd->m_Progress_Info, 9);
    });
}

// Two rows the program's demo profile does not have: a model for any revision ("All"), and a
// model that is not the maker's (not offered).
const char* const kSmallProfile =
    "[QelUpdater Update Profile]\r\n"
    "\"Qelvari QX500 256GB\",\"R0100000\",\"R0200000\",\"R0200000.flu\",\"q.exe\",\"\",\"S\","
    "\"QELVARI\"\r\n"
    "\"Qelvari QX700 480GB\",\"\",\"R0200000\",\"R0200000.flu\",\"q.exe\",\"\",\"S\","
    "\"QELVARI\"\r\n"
    "\"Fabrikam FX1 1TB\",\"FX1.04\",\"FX1.05\",\"R0200000.flu\",\"q.exe\",\"\",\"S\","
    "\"QELVARI\"\r\n";

// The machine's only drive, QX900, is absent from kSmallProfile, so the page has no drive to
// update. Of the three profile rows, the Fabrikam one is not offered, so two supported models are
// expected.
TEST(HomePage, WithoutAnUpdatableDriveTheSupportedDrivesAreListed) {
    nlohmann::json unknown = EngineDrive("Qelvari QX900 2TB", "QX9Z00000001", "R0100000", 0);
    qzutest::ReleaseFiles release = qzutest::DemoRelease();
    // Only the profile of the demo release is replaced; the rest of the release files stay as
    // DemoRelease gives them.
    release.profile = kSmallProfile;
    qzutest::ProgramWindow window(pagetest::MachineWith(nlohmann::json::array({unknown})), release);
    const CultureText& t = g_UpdaterInfo.m_culture;
    window.Run([&](PageDriver& page) {
        EXPECT_EQ(pagetest::TextOf(page, ".selectDrive"),
                  pagetest::PlainText(page, t.m_strNoUpgradeableSsd));
        EXPECT_EQ(page.Value("document.querySelectorAll('.driveSelected, .driveUnselected')"
                             ".length"),
                  "0");
        EXPECT_EQ(pagetest::TextOf(page, ".plugDrive"),
                  pagetest::PlainText(page, t.m_strPlugDrive));
        EXPECT_EQ(pagetest::TextOf(page, ".supportedModels"),
                  pagetest::PlainText(page, t.m_strSupportedModels));
        // Unlike the summary script, this keeps every row, hidden or not. The header row "Model
        // Firmware Version" is therefore the first entry.
        const char* rows = "Array.prototype.map.call(document.querySelectorAll('.targetDrives tr'),"
                           " function (r) { return r.innerText.replace(/\\s+/g, ' ').trim(); })";
        // The QX700 row has an empty current-revision field in the profile and is expected to show
        // "All" there.
        EXPECT_EQ(page.Value(rows),
                  nlohmann::json::array({"Model Firmware Version", "Qelvari QX500 256GB R0100000",
                                         "Qelvari QX700 480GB All"})
                      .dump());
        EXPECT_FALSE(page.Visible(".summaryTable tr")) << "no drive, no summary";
        EXPECT_FALSE(page.Visible(".fwAction")) << "no drive, no button";
        EXPECT_EQ(page.Text("#FooterLayer"), "");
        const char* overflow = "getComputedStyle(document.querySelector('.targetDrivesScroll'))"
                               ".overflowY";
        EXPECT_EQ(page.Value(overflow), "\"hidden\"") << "two drives fit";
        EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});

        // A long list scrolls; its last row can be reached.
        std::string profile = kSmallProfile;
        // This adds QX510 to QX529, twenty models. With the two offered rows of kSmallProfile and
        // the header, the table should hold 2 + 20 + 1 = 23 rows, as checked below.
        for (int i = 0; i < 20; ++i)
            profile += "\"Qelvari QX5" + std::to_string(10 + i) +
                       " 1TB\",\"R0100000\",\"R0200000\",\"R0200000.flu\",\"q.exe\",\"\",\"S\","
                       "\"QELVARI\"\r\n";
        // The longer profile is written over the file in the machine's work folder. NavHome is
        // then expected to rebuild the list from it, not from the profile loaded at start.
        qzutest::WriteHostFile(
            window.machine.Host(std::string(qzutest::ProgramWindow::kWorkFolder) +
                                "qelupdater.PRO"),
            profile);
        page.Run("external.NavHome()");
        EXPECT_EQ(page.Value(std::string(rows) + ".length"), "23");
        EXPECT_EQ(page.Value(overflow), "\"scroll\"");
        // The script scrolls the container to its full height and then checks that the last row
        // lies inside the container's box. The bottom edge has one pixel of slack.
        EXPECT_EQ(page.Value("(function (s) { s.scrollTop = s.scrollHeight;"
                             " var r = s.querySelector('tr:last-child').getBoundingClientRect(),"
                             " b = s.getBoundingClientRect();"
                             " return r.bottom <= b.bottom + 1 && r.top >= b.top; })"
                             "(document.querySelector('.targetDrivesScroll'))"),
                  "true");
        EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});
    });
}

} // namespace
