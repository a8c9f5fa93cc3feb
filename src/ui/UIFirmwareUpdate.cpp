/*
 * Builds the firmware-update page in the contents layer for the selected drive. With no updatable
 * or selected drive, the page shows a plug-in request and, when any are known, a table of
 * supported drives. Otherwise it shows the drive's summary rows. On the home page, one OfferFor
 * verdict drives the in-Windows section, the next-start section and the method tabs. On
 * check-verdict pages a newer version found online may be added. The online-check status text is
 * filled last, and the page goes to the debugger output before it is stored.
 */
#include "core/UpdaterInfo.h"
#include "ui/Builders.h"

#include "core/PayloadMarkers.h"
#include "ui/ButtonFragments.h"
#include "ui/CGuiDriver.h"
#include "ui/FormatText.h"
#include "ui/OnlineCheckStatus.h"
#include "ui/SelectedDrive.h"
#include "ui/TagReplace.h"
#include "update/UpdateProfile.h"
#include "util/DebugTrace.h"
#include "util/HtmlEscape.h"
#include "win/debug.h"

#include <algorithm>
#include <cctype>

namespace {

// The home page number; a verdict page for an unchecked drive falls back to it.
constexpr int kHomePage = 5;

constexpr const char* kPlugDrive = "<div class='plugDrive'><TAG_PLUG_DRIVE/></div>";
constexpr const char* kTargetDrives =
    "<div class='supportedModels'><TAG_NO_DRIVE/></div><div class='targetDrivesScroll'><table "
    "class='targetDrives'><tr><th class='tableModel'><NO_TARGET_DRIVE_MODEL/></th><th "
    "class='tableCurrentFW'><NO_TARGET_DRIVE_FW/></th></tr><TARGET_DRIVES/></table></div>";
constexpr const char* kSummaryRows =
    "<tr><td class='summaryTitle'><SUMMARY_TITLE_MODEL/></td><td "
    "class='summaryValue'><SUMMARY_TAG_MODEL/></td></tr>"
    "<tr><td class='summaryTitle'><SUMMARY_TITLE_SERIAL/></td><td "
    "class='summaryValue'><SUMMARY_TAG_SERIAL/></td></tr>"
    "<tr><td class='summaryTitle'><SUMMARY_TITLE_CAPACITY/></td><td "
    "class='summaryValue'><SUMMARY_TAG_CAPACITY/></td></tr>"
    "<tr><td class='summaryTitle'><SUMMARY_TITLE_FIRMWARE/></td><td "
    "class='summaryValue'><SUMMARY_TAG_FIRMWARE/></td></tr>";
constexpr const char* kNewFirmwareRow =
    "<tr><td class='summaryTitle'><SUMMARY_TITLE_NEWFIRMWARE/></td><td "
    "class='summaryNewFirmware'><TAG_NEW_FW/></td></tr>";
constexpr const char* kDescriptionRow =
    "<tr><td colspan='2' class='textWhiteGrayDesc'><TAG_DESCRIPTION/></td></tr>";

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    // The four-iterator std::equal also compares lengths, so "AB12" matches "ab12" but "ab1" does
    // not match "ab12".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast keeps the argument to tolower within the unsigned char range for bytes above
        // 127.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// No drive to update: the plug-in request and, when the profile names any, the drives this
// release supports.
std::string NoDriveBlock(const CultureText& t) {
    std::string block = kPlugDrive;
    Replace(block, "<TAG_PLUG_DRIVE/>", t.m_strPlugDrive);
    // When GetTargetDrives returns an empty string, only the plug-in request is shown.
    std::string rows = GetTargetDrives();
    if (!rows.empty()) {
        block += kTargetDrives;
        Replace(block, "<NO_TARGET_DRIVE_MODEL/>", t.m_strModel);
        Replace(block, "<NO_TARGET_DRIVE_FW/>", t.m_strFirmwareVersion);
        Replace(block, "<TARGET_DRIVES/>", rows);
        // kTargetDrives has no such tag, so it is filled only where the inserted rows carry it.
        Replace(block, "<ALL_FW_TITLE/>", t.m_strAll);
        Replace(block, "<TAG_NO_DRIVE/>", t.m_strSupportedModels);
    }
    return block;
}

// The summary row of the firmware on offer; `version` is already escaped.
std::string NewFirmwareRow(const std::string& version, const CultureText& t) {
    std::string row = kNewFirmwareRow;
    Replace(row, "<SUMMARY_TITLE_NEWFIRMWARE/>", t.m_strNewFirmwareVersion);
    Replace(row, "<TAG_NEW_FW/>", version);
    return row;
}

std::string SummaryRows(const SelectedDrive& drive, const CultureText& t) {
    std::string rows = kSummaryRows;
    Replace(rows, "<SUMMARY_TITLE_MODEL/>", t.m_strModel);
    Replace(rows, "<SUMMARY_TITLE_SERIAL/>", t.m_strSerialNumber);
    Replace(rows, "<SUMMARY_TITLE_CAPACITY/>", t.m_strCapacity);
    Replace(rows, "<SUMMARY_TITLE_FIRMWARE/>", t.m_strCurrentFirmwareVersion);
    Replace(rows, "<SUMMARY_TAG_MODEL/>", HtmlEscape(drive.model));
    Replace(rows, "<SUMMARY_TAG_SERIAL/>", HtmlEscape(drive.serial));
    // The capacity text goes in as it is, while the model, serial and revision are escaped.
    Replace(rows, "<SUMMARY_TAG_CAPACITY/>", drive.pageCapacity);
    Replace(rows, "<SUMMARY_TAG_FIRMWARE/>", HtmlEscape(drive.revision));
    return rows;
}

// What this release offers the drive, whichever method sends it.
enum class ReleaseOffer { Nothing, Newer, NewerPasswordSet, PasswordBlocked, UpToDate };

// Decides in this order. No release version gives Nothing. A revision equal to it ignoring case
// gives UpToDate. A drive without the security feature gives Newer. Otherwise the masked option on
// the drive's firmware update picks PasswordBlocked or NewerPasswordSet. For example, revision
// "ab12" against release "AB12" gives UpToDate before the feature bits are looked at.
ReleaseOffer OfferFor(const SelectedDrive& drive) {
    if (drive.releaseFwVersion.empty())
        return ReleaseOffer::Nothing;
    if (SameIgnoringCase(drive.revision, drive.releaseFwVersion))
        return ReleaseOffer::UpToDate;
    if (!(drive.rec.enabledFeatures & FEATURE_SECURITY))
        return ReleaseOffer::Newer;
    FirmwareUpdate& update = g_UpdaterInfo.m_arrDevices[drive.index].m_firmware_update;
    return update.IsOptionSet(payload::kMaskedOption.Text(), drive.model, drive.revision)
               ? ReleaseOffer::PasswordBlocked
               : ReleaseOffer::NewerPasswordSet;
}

// The in-Windows offer: its description texts, its button and, for a newer firmware, its
// summary row.
void Offer(std::string& text, std::string& rows, const SelectedDrive& drive, ReleaseOffer offer,
           const CultureText& t) {
    std::string description = kDescriptionRow;
    Replace(description, "<TAG_DESCRIPTION/>", t.m_strProgramIntro);
    Replace(text, "<TAG_DESCRIPTION_HTML/>", description);

    std::string button = DisabledButton(t.m_strMenuUpdateFirmware);
    // The button sends this release's image, so the offer is its version, also after an online
    // check found a newer one on the server.
    const std::string version = HtmlEscape(drive.releaseFwVersion);
    // Without the in-system update flag, only the no-Windows-support text is filled and the button
    // stays disabled, whatever the offer.
    if (!(drive.rec.updateFlags & UPDATE_FLAG_IN_SYSTEM)) {
        Replace(text, "<TAG_PROTECTED_SSD_DESC/>", t.m_strNoWindowsUpdateSupport);
    } else if (offer == ReleaseOffer::UpToDate) {
        Replace(text, "<TAG_FFU_DESC/>", t.m_strFirmwareUpToDate);
    } else if (offer != ReleaseOffer::Nothing) {
        rows += NewFirmwareRow(version, t);
        if (offer == ReleaseOffer::PasswordBlocked) {
            Replace(text, "<TAG_PROTECTED_SSD_DESC/>", t.m_strBiosPasswordProtected);
        } else {
            if (offer == ReleaseOffer::Newer)
                Replace(text, "<TAG_FFU_DESC/>",
                        FormatText(t.m_strNewFirmwareVersionAvailable, {version}));
            button = GreenButton("href=\"javascript:external.NavFirmwareDownload(0);\"",
                                 t.m_strMenuUpdateFirmware);
        }
    }
    // The button tag is filled on every path, with the disabled button unless a branch above
    // replaced it.
    Replace(text, "<TAG_BUTTON/>", button);
}

// The update at the next start: the update image applies this release's image before Windows
// starts, so it does not need the drive's in-Windows support.
void NextStartOffer(std::string& text, ReleaseOffer offer, const CultureText& t) {
    Replace(text, "<TAG_NEXT_START_INFO/>", t.m_strNextStartMethodInfo);
    std::string button = DisabledButton(t.m_strPrepareBootUpdate);
    // The in-system flag is not consulted here, so Newer and NewerPasswordSet both enable the
    // button, which calls PrepareBootUpdate with 'ffu'.
    if (offer == ReleaseOffer::UpToDate)
        Replace(text, "<TAG_NEXT_START_STATUS/>", t.m_strFirmwareUpToDate);
    else if (offer == ReleaseOffer::PasswordBlocked)
        Replace(text, "<TAG_NEXT_START_PROTECTED/>", t.m_strBiosPasswordProtected);
    else if (offer != ReleaseOffer::Nothing)
        button = GreenButton("href=\"javascript:external.PrepareBootUpdate('ffu');\"",
                             t.m_strPrepareBootUpdate);
    Replace(text, "<TAG_NEXT_START_BUTTON/>", button);
}

// The method tabs, the selected one marked as the page will show it.
std::string MethodTabs(int method, const CultureText& t) {
    // Each tab is a link that calls SelectFwUpdateMethod with its number; the selected one gets
    // the buttonTabsSelected class.
    auto tab = [](const char* id, int number, bool selected, const std::string& caption) {
        return std::string("<a id=\"") + id + "\" class=\"" +
               (selected ? "buttonTabsSelected" : "buttonTabs") +
               "\" href=\"javascript:external.SelectFwUpdateMethod(" + std::to_string(number) +
               ");\">" + caption + "</a>";
    };
    // Method 0 marks the in-Windows tab and 1 or 2 the next-start tab, while any other value marks
    // neither.
    return tab("DirectUpdateTab", 0, method == 0, t.m_strInWindows) +
           tab("MediaLessUpdateTab", 1, method == 1 || method == 2, t.m_strNextStartMethod);
}

} // namespace

void UIFirmwareUpdate::Show(LayerTable& layers, int page) {
    const CultureText& t = g_UpdaterInfo.m_culture;
    std::string text = g_UpdaterInfo.m_strHtmlFirmwareUpdate;
    std::optional<SelectedDrive> drive = GetSelectedDrive();
    std::string checkStatus;
    // Both no updatable drive and no selected drive lead to the no-drive block, and checkStatus
    // then stays empty.
    if (g_UpdaterInfo.m_iUpdatableDevices < 1 || !drive) {
        Replace(text, "<TAG_NO_DRIVE_SUMMARY/>", NoDriveBlock(t));
    } else {
        // A verdict page of a drive without a verdict (not checked since the last scan) shows
        // what the home page shows.
        if (IsCheckVerdictPage(page) && drive->isNew < 0)
            page = kHomePage;
        std::string rows = SummaryRows(*drive, t);
        // Only the home page fills the offer sections and the method tabs; on other pages this
        // code leaves those tags alone.
        if (page == kHomePage) {
            ReleaseOffer offer = OfferFor(*drive);
            Offer(text, rows, *drive, offer, t);
            NextStartOffer(text, offer, t);
            // Without a main window, method 0 is used, so the in-Windows tab is marked.
            Replace(text, "<TAG_UPDATE_METHOD_TABS/>",
                    MethodTabs(t_GuiMainWnd ? t_GuiMainWnd->m_iUpdateMethod.load() : 0, t));
        } else if (IsCheckVerdictPage(page) && drive->isNew == 1)
            rows += NewFirmwareRow(HtmlEscape(drive->newFwVersion), t);
        Replace(text, "<TAG_DRIVE_SUMMARY/>", rows);
        checkStatus = OnlineCheckStatus(page, *drive, t);
    }
    // The tag is replaced in the no-drive case as well, there with an empty string.
    Replace(text, "<TAG_FIRMWARE_UPDATE_STRING/>", checkStatus);
    win::OutputDebugStringA(text.c_str());
    layers[LAYER_CONTENTS].content = std::move(text);
    layers[LAYER_CONTENTS].visible = 1;
    DebugTrace("%s--Show end\n", "UIFirmwareUpdate");
}
