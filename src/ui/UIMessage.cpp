/*
 * Chooses the message-box layout for the number in m_Message_Type and stores it in the message
 * layer through StoreMessage. Layout maps each number to a template, texts and buttons, and
 * failures share FailureLayout. The boot-update result is built from the clean-up verdict, with a
 * reason text when the update did not take. Buttons made by CloseButton also end the program in
 * the clean-up start. ShowNotice shows a given text with only an OK button.
 */
#include "boot/CleanupResult.h"
#include "core/UpdaterInfo.h"
#include "ui/Builders.h"
#include "ui/ButtonFragments.h"
#include "ui/FormatText.h"
#include "ui/MessageLayout.h"
#include "ui/SelectedDrive.h"
#include "util/DebugTrace.h"
#include "util/HtmlEscape.h"
#include "win/debug.h"

#include <optional>

namespace {

// In the clean-up start closing the message also ends the program.
std::string CloseButton(const std::string& caption) {
    std::string action = g_UpdaterInfo.launch_type == LAUNCH_CLEANUP
                             ? "href=\"javascript:toggleBox('MessageLayer', 0);javascript:external."
                               "Close();\""
                             : "href=\"javascript:toggleBox('MessageLayer', 0);\"";
    return GreenButton(action, caption);
}

// The success text with the model and version of the device-properties file (server data).
std::string UpgradedText(const CultureText& t) {
    std::optional<SelectedDrive> drive = GetSelectedDrive();
    // Without a selected drive, both the model and the version enter the text as empty strings.
    std::string model = drive ? HtmlEscape(drive->propertyModel) : "";
    std::string version = drive ? HtmlEscape(drive->newFwVersion) : "";
    return FormatText(t.m_strUpgradedToVersion, {model, version});
}

MessageLayout FailureLayout(const CultureText& t, const std::string& reason) {
    MessageLayout m{&g_UpdaterInfo.m_strHtmlMessage};
    m.error1 = Joined(kAlarmPicture, t.m_strFailureOccurred);
    m.error2 = reason;
    m.ok = "";
    m.cancel = CloseButton(t.m_strOk);
    return m;
}

// Why a boot-time update did not take, naming the drive where it is known.
std::string NotTakenReason(const CultureText& t, const CleanupVerdict& v) {
    const std::string drive = HtmlEscape(v.drive);
    // Any outcome other than the five named falls to the files-missing text, which names no drive.
    switch (v.outcome) {
    case BootUpdateOutcome::Locked:
        return FormatText(t.m_strBootUpdateLocked, {drive});
    case BootUpdateOutcome::Refused:
        return FormatText(t.m_strBootUpdateRefused, {drive});
    case BootUpdateOutcome::Unchanged:
        // Unchanged also names the firmware revision still running on the drive.
        return FormatText(t.m_strBootUpdateStillOld, {drive, HtmlEscape(v.running)});
    case BootUpdateOutcome::NoDrive:
        return FormatText(t.m_strBootUpdateDriveMissing, {drive});
    case BootUpdateOutcome::TransferFailed:
        return FormatText(t.m_strBootUpdateTransferFailed, {drive});
    default:
        return t.m_strBootUpdateFilesMissing;
    }
}

// The clean-up start's verdict: the result the update image left, checked against the drive.
MessageLayout BootUpdateLayout(const CultureText& t) {
    const CleanupVerdict v = CurrentCleanupVerdict();
    // A not-taken verdict becomes a failure box whose reason is the outcome text wrapped in the
    // not-taken text.
    if (v.kind == CleanupVerdictKind::NotTaken)
        return FailureLayout(t, FormatText(t.m_strBootUpdateNotTaken, {NotTakenReason(t, v)}));
    MessageLayout m{&g_UpdaterInfo.m_strHtmlMessage};
    const std::string drive = HtmlEscape(v.drive), revision = HtmlEscape(v.sentRevision);
    m.text1 = t.m_strFirmwareUpdate;
    // Active and PowerOff both name the sent revision and the drive, in opposite argument order,
    // and PowerOff adds the alarm picture to the title. Any other kind shows the no-result text.
    if (v.kind == CleanupVerdictKind::Active) {
        m.text2 = FormatText(t.m_strBootUpdateActive, {revision, drive});
    } else if (v.kind == CleanupVerdictKind::PowerOff) {
        m.text1 = Joined(kAlarmPicture, t.m_strFirmwareUpdate);
        m.text2 = FormatText(t.m_strBootUpdatePowerOff, {drive, revision});
    } else {
        m.text2 = t.m_strBootUpdateNoResult;
    }
    m.ok = "";
    m.cancel = CloseButton(t.m_strOk);
    return m;
}

MessageLayout Layout(int number, const CultureText& t) {
    MessageLayout m{&g_UpdaterInfo.m_strHtmlMessage};
    switch (number) {
    case 1:
        // A wait box: the text and loader picture sit in the error slot, and there are no buttons.
        m.error1 = Joined(t.m_strPleaseWait, kLoaderPicture);
        m.error2 = m.ok = m.cancel = "";
        return m;
    case 2:
        // Only the template and text1 are set, so text2 and the buttons stay as the MessageLayout
        // was constructed.
        m.tmpl = &g_UpdaterInfo.m_strHtmlMessageSmall;
        m.text1 = Joined(t.m_strScanningDevices, kLoaderPicture);
        return m;
    case MSG_BOOT_PREPARING:
        m.tmpl = &g_UpdaterInfo.m_strHtmlMessageSmall;
        m.text1 = Joined(Joined(t.m_strPreparingBootUpdate, t.m_strPleaseWait), kLoaderPicture);
        return m;
    case MSG_BOOT_PREPARE_FAILED:
        return FailureLayout(t, t.m_strBootUpdateNotPrepared);
    case 5:
        m.text1 = t.m_strDataLossWarning;
        m.text2 = t.m_strProceedQuestion;
        m.ok = GreenButton("href=\"javascript:external.NavFirmwareUpdate();\"", t.m_strYes);
        m.cancel = CloseButton(t.m_strNo);
        return m;
    case 10:
        m.text1 = FormatText(t.m_strRebootToComplete, {t.m_strFirmwareUpdate});
        m.text2 = t.m_strProceedQuestion;
        m.ok = GreenButton("href=\"javascript:external.ConfirmReboot();\"", t.m_strReboot);
        // Cancel calls CancelReboot and hides the box, but never ends the program, since it is not
        // built through CloseButton.
        m.cancel = RedButton("href=\"javascript:external.CancelReboot();javascript:toggleBox('"
                             "MessageLayer', 0);\"",
                             t.m_strCancel);
        return m;
    case 16:
    case 18:
        // Number 16 shows the application title and 18 the alarm picture with the firmware-update
        // title, both over the selected drive's upgraded text.
        m.text1 = number == 16 ? t.m_strAppTitle : Joined(kAlarmPicture, t.m_strFirmwareUpdate);
        m.text2 = UpgradedText(t);
        m.ok = "";
        m.cancel = CloseButton(t.m_strOk);
        return m;
    // The online check's failures say what failed, not that an upgrade did.
    case MSG_SERVER_INFO_FAILED:
    case 36:
        return FailureLayout(t, t.m_strServerInfoFailed);
    case MSG_NO_INTERNET:
        return FailureLayout(t, t.m_strCannotConnectInternet);
    case 37:
        return FailureLayout(t, t.m_strNotSupportedOs);
    case 38:
        return FailureLayout(t, t.m_strCannotUpgradeOnSystem);
    case 39:
        return FailureLayout(t, t.m_strRebootFailed);
    case MSG_BOOT_UPDATE_RESULT:
        return BootUpdateLayout(t);
    // Any number not listed above gets the generic failure box.
    default:
        m.text1 = t.m_strFailureOccurred;
        m.text2 = t.m_strUpgradeIncomplete;
        m.ok = "";
        m.cancel = CloseButton(t.m_strOk);
        return m;
    }
}

} // namespace

// The layout is always stored. The return only reports whether send is non-zero, so Show(layers,
// 0) still shows the box and returns false.
bool UIMessage::Show(LayerTable& layers, int send) {
    int number = g_UpdaterInfo.m_Message_Type;
    DebugTrace("UIMessage::Show(%d) g_UpdaterInfo.m_Message_Type = %d\n", send, number);
    StoreMessage(layers, Layout(number, g_UpdaterInfo.m_culture), "UIMessage");
    return send != 0;
}

void UIMessage::ShowNotice(LayerTable& layers, const std::string& text) {
    // The notice text goes in as given, without escaping, on the standard template.
    MessageLayout m{&g_UpdaterInfo.m_strHtmlMessage};
    m.text1 = text;
    m.text2 = m.ok = "";
    m.cancel = CloseButton(g_UpdaterInfo.m_culture.m_strOk);
    StoreMessage(layers, m, "UIMessage");
}
