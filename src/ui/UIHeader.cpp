/*
 * Builds the header layer for a page number. Page 1 gets a self-contained title bar instead of the
 * stored header template. Other pages get a title picture and title in that template, and pages 3
 * and 4 also get a back link that calls NavHome. Title and picture both follow the page number: 3
 * is about, 4 is language, 5 to 16 are firmware pages, and any other page gets empty texts.
 */
#include "core/UpdaterInfo.h"
#include "ui/Builders.h"
#include "ui/TagReplace.h"
#include "util/DebugTrace.h"

namespace {

constexpr const char* kModule = "UIHeader";
// The plain page's title bar. Closed here: the layer's markup must stand on its own.
constexpr const char* kPlainHeader =
    "<table width=\"100%\" border=\"0\"  cellspacing=\"0\" cellpadding=\"0\" height=\"44\" "
    "background=\"IMG/header.png\"> <tr>\t<td width=\"40%\"></td> <td width=\"60%\" "
    "class=\"titleMain\"><TITLE_TAG/></td> </tr> </table>";
constexpr const char* kTitleImage =
    "<img src=\"<TAG_TITLE_IMG/>\" align=\"absmiddle\" width=\"40\" height=\"40\" />";
constexpr const char* kBackLink =
    "<a id=\"goBackHome\" title=\"<BACK_BUTTON_TOOLTIP/>\" <BACK_BUTTON_HREF/>><img "
    "onmouseover=\"this.src='../IMG/back_over.png'\" onmouseout=\"this.src='../IMG/back.png'\" "
    "border=\"0\" src=\"../IMG/back.png\"></a>";

bool IsFirmwarePage(int page) {
    return page >= 5 && page <= 16;
}

std::string PageTitle(int page, const CultureText& t) {
    if (page == 1) {
        // The firmware-update word is appended only when the pending boot command contains "ffu";
        // otherwise the title ends with a bare space.
        bool bootUpdate = g_UpdaterInfo.m_strPendingBootCommand.find("ffu") != std::string::npos;
        return t.m_strAppTitle + " " + (bootUpdate ? t.m_strFirmwareUpdate : "");
    }
    if (page == 3)
        return t.m_strAboutTitle;
    if (page == 4)
        return t.m_strLanguage;
    return IsFirmwarePage(page) ? t.m_strFirmwareUpdate : "";
}

const char* TitlePicture(int page) {
    if (page == 3)
        return "IMG/about.png";
    if (page == 4)
        return "IMG/settings.png";
    return IsFirmwarePage(page) ? "IMG/firmware_update.png" : "";
}

} // namespace

void UIHeader::Show(LayerTable& layers, int page) {
    const CultureText& t = g_UpdaterInfo.m_culture;
    DebugTrace("%s--Show start\n", kModule);
    DebugTrace("t_GuiMainWnd->m_Progress_Info = %d\r\n", page);
    std::string text;
    // Page 1 never reads m_strHtmlHeader, so the picture and back link are absent there.
    if (page == 1) {
        text = kPlainHeader;
        Replace(text, "<TITLE_TAG/>", PageTitle(page, t));
    } else {
        text = g_UpdaterInfo.m_strHtmlHeader;
        std::string image = kTitleImage;
        // Pages outside 3, 4 and 5 to 16 still get the img element, with an empty src.
        Replace(image, "<TAG_TITLE_IMG/>", TitlePicture(page));
        Replace(text, "<IMAGE_TAG/>", image);
        Replace(text, "<TITLE_TAG/>", PageTitle(page, t));
        if (page == 3 || page == 4) {
            // The link brings its own tags; they are filled in the header's work text.
            Replace(text, "<BACK_BUTTON_TAG/>", kBackLink);
            Replace(text, "<BACK_BUTTON_HREF/>", "href=\"javascript:NavHome();\"");
            Replace(text, "<BACK_BUTTON_TOOLTIP/>", t.m_strGoBackToMain);
        }
    }
    layers[LAYER_HEADER].content = std::move(text);
    layers[LAYER_HEADER].visible = 1;
    DebugTrace("%s--Show end\n", kModule);
}
