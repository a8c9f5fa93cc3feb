// The English texts of the program's own string table.
#include "CultureFixture.h"

#include "win/modules.h"

#include <set>

namespace qzutest {
namespace {

// ShownText pairs a pointer to a CultureText member with the exact English text that start-up must
// put there. This lets one loop check the whole table.
struct ShownText {
    // field is applied to the culture object with .*, so it names a member, not a string in any
    // particular object.
    std::string CultureText::*field;
    // english is compared byte for byte. That includes HTML such as <nobr>, &nbsp; padding, <br>
    // and entities, typographic quotes, and printf-style %s placeholders that are left unfilled.
    const char* english;
};

// Every text the pages show, with the wording the program's own table must give it.
const ShownText kShownTexts[] = {
    {&CultureText::m_strYes, "<nobr>&nbsp;&nbsp;&nbsp;Yes&nbsp;&nbsp;&nbsp;</nobr>"},
    {&CultureText::m_strNo, "<nobr>&nbsp;&nbsp;&nbsp;No&nbsp;&nbsp;&nbsp;</nobr>"},
    {&CultureText::m_strOk, "<nobr>&nbsp;&nbsp;&nbsp;OK&nbsp;&nbsp;&nbsp;</nobr>"},
    {&CultureText::m_strCancel, "<nobr>&nbsp;&nbsp;Cancel&nbsp;&nbsp;</nobr>"},
    {&CultureText::m_strAccept, "Accept"},
    {&CultureText::m_strClose, "Close"},
    {&CultureText::m_strRefresh, "<nobr>&nbsp;&nbsp;Refresh&nbsp;&nbsp;</nobr>"},
    {&CultureText::m_strReboot, "Reboot"},
    {&CultureText::m_strPowerOff, "Power off"},
    {&CultureText::m_strOptions, "Options"},
    {&CultureText::m_strMenuUpdateFirmware, "<nobr>Update Firmware</nobr>"},
    {&CultureText::m_strNotSupportedWin98, "ZOD Urizavu is not supported on Windows 98."},
    {&CultureText::m_strNotSupportedWin95, "Firmware update is not supported for Windows 95."},
    {&CultureText::m_strNotSupportedOs, "ZOD Urizavu is not supported on your operating system."},
    {&CultureText::m_strRebootFailed,
     "ZOD Urizavu failed to reboot your system.<br>Please reboot manually."},
    {&CultureText::m_strCannotUpgradeOnSystem,
     "The firmware on your SSD cannot be updated on this system.<br>Please try another system."},
    {&CultureText::m_strFailureOccurred, "The following failure occurred"},
    {&CultureText::m_strServerInfoFailed,
     "Cannot get the information from the server.<br>Please check your internet connection."},
    {&CultureText::m_strFirmwareDownloadFailed,
     "The firmware file download from the update server failed."},
    {&CultureText::m_strFirmwareDownloadCancelled,
     "The firmware file download has been cancelled."},
    {&CultureText::m_strCannotGoHome, "You cannot go back home until completes progressing."},
    {&CultureText::m_strAlreadyRunning, "Already running other thread, Please use later"},
    {&CultureText::m_strNeedAdminRights,
     "You need to have Administrative rights to use the ZOD Urizavu."},
    {&CultureText::m_strNeedIe8, "Internet Explorer version 8.0 or newer must be installed. Please "
                                 "install IE8.0 or newer and try again"},
    {&CultureText::m_strAppTitle, "ZOD Urizavu"},
    {&CultureText::m_strLanguage, "Language"},
    {&CultureText::m_strUpgradeIncomplete, "The firmware update did not complete successfully."},
    {&CultureText::m_strUpgradedToVersion,
     "The firmware on your SSD %s was successfully updated to version %s."},
    {&CultureText::m_strUpgraded, "The firmware on your SSD %s was successfully updated."},
    {&CultureText::m_strUpgradedPowerCycle,
     "The firmware on your SSD was updated successfully.<br><br><b>Please power cycle the system "
     "to activate the new firmware. This means to  shutdown your system and start again; Do not do "
     "a &quot;Restart&quot;.</b><br><br>In case the system  fails to detect your SSD on power up, "
     "please shut down the system and power up again."},
    {&CultureText::m_strPasswordSetOnSsd,
     "The firmware on this SSD cannot be updated because a password is set on the SSD.<br>Please "
     "reboot the system and enter the BIOS Setup, remove the SSD password, and then retry the SSD "
     "firmware update."},
    {&CultureText::m_strNoWindowsUpdateSupport,
     "The firmware on your SSD doesn’t support updating in Windows."},
    {&CultureText::m_strShutdownQuestion,
     "Windows will need to be shutdown and your system rebooted. Do you want to continue?"},
    {&CultureText::m_strRebootToComplete,
     "The ZOD Urizavu needs to reboot your computer in order to complete the %s.<br>Click 'Reboot' "
     "to proceed or 'Cancel' to return to the previous screen."},
    {&CultureText::m_strSelectDrive, "Select Drive:"},
    {&CultureText::m_strNoUpgradeableSsd, "No updatable<br> Qelvari SSD detected."},
    {&CultureText::m_strFirmwareVersion, "Firmware Version"},
    {&CultureText::m_strSerialNumber, "Serial Number"},
    {&CultureText::m_strPleaseWait, "Please wait..."},
    {&CultureText::m_strCultureEnglish, "English"},
    {&CultureText::m_strCultureFrench, "Français"},
    {&CultureText::m_strCultureDutch, "Nederlands"},
    {&CultureText::m_strCultureItalian, "Italiano"},
    {&CultureText::m_strCultureGerman, "Deutsch"},
    {&CultureText::m_strCultureSpanish, "Español"},
    {&CultureText::m_strCultureKorean, "한국어"},
    {&CultureText::m_strCultureJapanese, "日本語"},
    {&CultureText::m_strCulturePortuguese, "Português"},
    {&CultureText::m_strCultureTurkish, "Türkçe"},
    {&CultureText::m_strCultureRussian, "Русский"},
    {&CultureText::m_strCulturePolish, "Polski"},
    {&CultureText::m_strCultureDanish, "Dansk"},
    {&CultureText::m_strCultureCzech, "Čeština"},
    {&CultureText::m_strCultureSwedish, "Svenska"},
    {&CultureText::m_strCultureSimplifiedChinese, "简体中文"},
    {&CultureText::m_strCultureTraditionalChinese, "繁體中文"},
    {&CultureText::m_strChooseLanguage, "Choose Your Language"},
    {&CultureText::m_strDriveDetails, "Drive Details"},
    {&CultureText::m_strDiagnostics, "Diagnostics"},
    {&CultureText::m_strSecureDelete, "Secure Delete"},
    {&CultureText::m_strSsdOptimization, "SSD Optimization"},
    {&CultureText::m_strFirmwareUpdate, "Firmware Update"},
    {&CultureText::m_strSystemInformation, "System Information"},
    {&CultureText::m_strLearnMore, "Learn More"},
    {&CultureText::m_strTagline, "Even More Speed for Your Most Intense Applications"},
    {&CultureText::m_strCapacity, "Capacity"},
    {&CultureText::m_strDataLossWarning,
     "There is a risk of data loss when updating firmware. Therefore, it is strongly recommended "
     "that you backup your data before performing a firmware update. Make sure your system is not "
     "running on battery power."},
    {&CultureText::m_strProceedQuestion, "Have you read this warning and do you want to proceed?"},
    {&CultureText::m_strUpdatingFirmware, "Updating Firmware..."},
    {&CultureText::m_strUpdatingFirmwareProgress, "Updating firmware..."},
    {&CultureText::m_strOsDrivePartition,
     "A partition on this drive contains the operating system."},
    {&CultureText::m_strLatestFirmwareInstalled, "Latest firmware is installed."},
    {&CultureText::m_strNewFirmwareAvailable, "New firmware is available."},
    {&CultureText::m_strNewFirmwareVersionAvailable,
     "A new firmware version %s is available for your SSD."},
    {&CultureText::m_strFirmwareUpToDate, "The firmware is up to date."},
    {&CultureText::m_strNotSupportedByDrive, "%s is not supported by this drive."},
    {&CultureText::m_strProgramIntro,
     "This program allows you to update the firmware on your Qelvari SSD.<br><br>"},
    {&CultureText::m_strCurrentFirmwareVersion, "Current Firmware Version"},
    {&CultureText::m_strGoBackToMain, "Go back to main screen"},
    {&CultureText::m_strScanningDevices, "Scanning devices - Please wait few seconds..."},
    {&CultureText::m_strSupportedModels, "This version of the ZOD Urizavu supports the following "
                                         "model string(s) and firmware version(s):"},
    {&CultureText::m_strNewFirmwareVersion, "New Firmware Version"},
    {&CultureText::m_strRefreshDriveList, "Refresh drive list"},
    {&CultureText::m_strBiosPasswordProtected,
     "Your SSD is password protected in your BIOS, therefore you cannot do a firmware update. "
     "Please remove this password from your BIOS to enable firmware update."},
    {&CultureText::m_strPlugDrive,
     "Please connect a valid Qelvari SSD and click the refresh icon on the left."},
    {&CultureText::m_strAll, "All"},
    {&CultureText::m_strAboutTitle, "About"},
    {&CultureText::m_strApplicationInformation, "Application Information"},
    {&CultureText::m_strAppDescription,
     "The Qelvari ZOD Urizavu allows users to update the firmware on their Qelvari SSD(s)."},
    {&CultureText::m_strVersion, "Version"},
    {&CultureText::m_strLegalDisclaimers, "Legal Disclaimers"},
    {&CultureText::m_strEulaLink, "To read the End User License Agreement <a "
                                  "href='javascript:linkTrovikTerms();'>click here.</a>"},
    {&CultureText::m_strThirdPartyNotices, "Third Party Notices"},
    {&CultureText::m_strGenerateReport, "Generate Report"},
    {&CultureText::m_strModel, "Model"},
};

TEST_F(CultureTest, StartUpGivesTheShownFieldsTheirEnglishTexts) {
    // The default Windows 7 profile is used and no switch is made, so every text comes from the
    // program's own table.
    StartUp(QZU_PROGRAM_DIR);
    for (const ShownText& shown : kShownTexts)
        EXPECT_EQ(culture().*shown.field, shown.english);
    // m_strRightsNotice has no fixed wording here; it only has to be present.
    EXPECT_FALSE(culture().m_strRightsNotice.empty());
    // The two about fields share one id, so they must be equal.
    EXPECT_EQ(culture().m_strAbout, culture().m_strAboutTitle);
}

TEST_F(CultureTest, ProgramTableFillsEveryFieldOfTheRecord) {
    // 259 + 17 + 176 = 452 fields across the three groups.
    EXPECT_EQ(CultureText::GeneralTexts().size(), 259u);
    EXPECT_EQ(CultureText::CultureNames().size(), 17u);
    EXPECT_EQ(CultureText::DriveLabels().size(), 176u);
    // The set drops repeated ids, so its size counts distinct ids, which is one fewer than the
    // fields.
    std::set<unsigned> ids;
    for (const CultureTextField& f : AllCultureFields())
        ids.insert(f.id);
    // 40028 fills both m_strAbout and m_strAboutTitle; every other id fills one field.
    EXPECT_EQ(ids.size(), 451u);

    StartUp(QZU_PROGRAM_DIR);
    // After start-up no field may be empty, which shows that each of the ids has a text in the
    // program's table.
    for (const CultureTextField& f : AllCultureFields())
        EXPECT_FALSE((culture().*f.member).empty()) << "string id " << f.id;

    std::string text;
    // A null module means the program's own table, and a result above zero means the id was found.
    // Id 1078 is only checked for presence.
    EXPECT_GT(win::LoadStringA(nullptr, 1078, text), 0);
    // ASSERT stops the test here, so text is never compared after a failed load.
    ASSERT_GT(win::LoadStringA(nullptr, 1102, text), 0);
    EXPECT_EQ(text, "About ZOD Urizavu");
    ASSERT_GT(win::LoadStringA(nullptr, 40099, text), 0);
    // This id is not in the record, and its %s placeholder is kept as it stands.
    EXPECT_EQ(text, "A new version of the ZOD Urizavu is available %s.");
}

} // namespace
} // namespace qzutest
