// The update dialogue in the message layer: the data-loss warning (page 9), the running update
// with its progress bar (page 10) and the result (page 15).
#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "ui/Builders.h"
#include "ui/ButtonFragments.h"
#include "ui/FormatText.h"
#include "ui/MessageLayout.h"
#include "ui/SelectedDrive.h"
#include "util/DebugTrace.h"
#include "util/HtmlEscape.h"
#include "win/debug.h"

namespace {

constexpr const char* kClose = "href=\"javascript:toggleBox('MessageLayer', 0);\"";
// Closing a result also tells the host: a rescan asked for during the update waits for it.
constexpr const char* kCloseResult =
    "href=\"javascript:toggleBox('MessageLayer', 0);javascript:external.CloseMessageBox();\"";
// Cancel of the running update only hides the dialogue: the transfer goes on.
constexpr const char* kHideRunning =
    "href=\"javascript:external.DownloadFirmwareCancel();javascript:toggleBox('MessageLayer', "
    "0);javascript:toggleBox2('FwDownloadProgressLayer',0);\"";
constexpr const char* kPowerOff =
    "href=\"javascript:external.SystemShutdown();javascript:toggleBox('MessageLayer', 0);\"";

MessageLayout Warning(const CultureText& t) {
    MessageLayout m{&g_UpdaterInfo.m_strHtmlMessageLarge};
    m.text1 = t.m_strDataLossWarning;
    m.text2 = t.m_strProceedQuestion;
    m.ok = GreenButton("href=\"javascript:external.DownloadFirmwareConfirm()\"",
                       t.m_strMenuUpdateFirmware);
    m.cancel = RedButton(kClose, t.m_strCancel);
    return m;
}

MessageLayout Updating(const CultureText& t) {
    MessageLayout m{&g_UpdaterInfo.m_strHtmlMessageSmall};
    m.text1 = FormatText("%s %s&nbsp;&nbsp;%s",
                         {t.m_strUpdatingFirmwareProgress, t.m_strPleaseWait, kLoaderPicture});
    m.ok = "";
    m.cancel = RedButton(kHideRunning, t.m_strCancel);
    return m;
}

// A result box with one text and a red button that closes it.
MessageLayout Closing(const std::string* tmpl, const std::string& caption) {
    MessageLayout m{tmpl};
    m.text2 = "";
    m.ok = "";
    m.cancel = RedButton(kCloseResult, caption);
    return m;
}

// The outcome the update thread left in m_Message_Type, for the drive that update was started
// for (the page may show another one by now). Drive texts are escaped: they come from the drive
// or the server.
MessageLayout Result(const CultureText& t, const std::optional<SelectedDrive>& drive) {
    const UpdaterInfo& info = g_UpdaterInfo;
    switch (info.m_Message_Type) {
    case MSG_OLD_REVISION: {
        MessageLayout m = Closing(&info.m_strHtmlMessageLarge, t.m_strCancel);
        m.text1 = t.m_strUpgradedPowerCycle;
        m.ok = GreenButton(kPowerOff, t.m_strPowerOff);
        return m;
    }
    case MSG_PASSWORD_LOCKED: {
        MessageLayout m = Closing(&info.m_strHtmlMessageLarge, t.m_strOk);
        m.text1 = t.m_strPasswordSetOnSsd;
        return m;
    }
    case MSG_UPDATE_FAILED: {
        MessageLayout m = Closing(&info.m_strHtmlMessageMiddle, t.m_strOk);
        m.text2.reset();
        m.error1 = Joined(kAlarmPicture, t.m_strFailureOccurred);
        m.error2 = drive ? FormatText("%s Device serial: %s, firmware version: %s",
                                      {t.m_strUpgradeIncomplete, HtmlEscape(drive->serial),
                                       HtmlEscape(drive->revision)})
                         : t.m_strUpgradeIncomplete;
        return m;
    }
    default: {
        MessageLayout m = Closing(&info.m_strHtmlMessageMiddle, t.m_strOk);
        std::string model = drive ? HtmlEscape(drive->model) : "";
        // The version of the image that was sent, not a newer one an online check saw.
        std::string version = drive ? HtmlEscape(drive->releaseFwVersion) : "";
        m.text1 =
            "<br>" + (version.empty() ? FormatText(t.m_strUpgraded, {model})
                                      : FormatText(t.m_strUpgradedToVersion, {model, version}));
        return m;
    }
    }
}

// The update of the selected drive, with the image its scan found.
void StartUpdate() {
    int d = g_UpdaterInfo.m_iDeviceSelected;
    if (d < 0 || d >= MAX_DEVICES) {
        DebugTrace("%s--Show: no drive selected; no update starts\n", "UIFirmwareDownload");
        return;
    }
    FirmwareUpdate& update = g_UpdaterInfo.m_arrDevices[d].m_firmware_update;
    std::string imagePath;
    {
        auto lock = LockInventory();
        imagePath = update.m_strFirmwarePath;
    }
    update.UpdateFirmware(imagePath);
}

} // namespace

void UIFirmwareDownload::Show(LayerTable& layers, int page, int updatedDrive) {
    const CultureText& t = g_UpdaterInfo.m_culture;
    MessageLayout layout;
    switch (page) {
    case 9:
        layout = Warning(t);
        break;
    case 10:
        layout = Updating(t);
        StartUpdate();
        break;
    case 15:
        layout = Result(t, GetDrive(updatedDrive));
        break;
    default:
        DebugTrace("%s--Show: nothing for page %d\n", "UIFirmwareDownload", page);
        return;
    }
    StoreMessage(layers, layout, "UIFirmwareDownload");
}

void UIFirmwareDownload::ShowCloseRefused(LayerTable& layers) {
    const CultureText& t = g_UpdaterInfo.m_culture;
    MessageLayout layout = Updating(t);
    layout.text2 = t.m_strUpdateStillRunning;
    StoreMessage(layers, layout, "UIFirmwareDownload");
}
