/*
 * Builds the online check's block of the firmware update page from the page number and the drive's
 * verdict. Page 5 gets a hint and the check button, page 8 a wait line with a cancel button, and
 * pages 6 and 7 the new-version or up-to-date text. Status wraps each of these as a text division
 * followed by an action division.
 */
#include "ui/OnlineCheckStatus.h"

#include "ui/ButtonFragments.h"
#include "ui/FormatText.h"
#include "util/HtmlEscape.h"

namespace {

constexpr int kHomePage = 5;
constexpr int kCheckingPage = 8;
constexpr const char* kLoader = "<img align=\"middle\" src=\"IMG/loader.gif\"/>";

// The status text beside its button; `kind` names the text's classes.
std::string Status(const char* kind, const std::string& text, const std::string& button) {
    return std::string("<div class='") + kind + "'>" + text +
           "</div><div class='onlineCheckAction'>" + button + "</div>";
}

std::string CheckButton(const CultureText& t) {
    return GreenButton("href=\"javascript:external.CheckForFirmwareUpdates();\"",
                       t.m_strMenuCheckForUpdates);
}

} // namespace

bool IsCheckVerdictPage(int page) {
    return page == 6 || page == 7;
}

std::string OnlineCheckStatus(int page, const SelectedDrive& drive, const CultureText& t) {
    if (page == kHomePage)
        return Status("onlineCheckText", t.m_strCheckUpdatesHint, CheckButton(t));
    if (page == kCheckingPage)
        return Status(
            "onlineCheckText", FormatText("%s&nbsp;&nbsp;%s", {t.m_strPleaseWait, kLoader}),
            RedButton("href=\"javascript:external.DownloadFirmwareCancel();\"", t.m_strCancel));
    // An isNew below zero means no verdict has been read yet, so nothing is shown; any other value
    // except 1 reads as up to date.
    if (!IsCheckVerdictPage(page) || drive.isNew < 0)
        return "";
    if (drive.isNew == 1)
        return Status(
            "onlineCheckText onlineCheckNew",
            FormatText(t.m_strNewFirmwareVersionAvailable, {HtmlEscape(drive.newFwVersion)}),
            CheckButton(t));
    return Status("onlineCheckText", t.m_strLatestFirmwareInstalled, CheckButton(t));
}
