/*
 * Fills the about page into the contents layer. The about template from g_UpdaterInfo has each
 * self-closing placeholder tag replaced with a text of the current culture, with the version line,
 * or with the name of the third-party notices document for the current language. The finished
 * markup is written to the debugger output, stored in LAYER_CONTENTS and made visible.
 */
#include "core/UpdaterInfo.h"
#include "ui/Builders.h"
#include "ui/DocumentLanguage.h"
#include "ui/TagReplace.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "util/HtmlEscape.h"
#include "win/debug.h"

namespace {

// A server other than the vendor's is named, so a test build is never taken for a release.
std::string VersionLine(const CultureText& t) {
    // The product version is HTML-escaped before it joins the line, and so is the test server's
    // URL below.
    std::string line = t.m_strVersion + ": " + HtmlEscape(GetProductVersion(nullptr));
    if (g_UpdaterInfo.m_strMainUrl != kVendorServer)
        line += " TEST, " + HtmlEscape(g_UpdaterInfo.m_strMainUrl);
    return line;
}

} // namespace

void UIAbout::Show(LayerTable& layers) {
    const CultureText& t = g_UpdaterInfo.m_culture;
    std::string text = g_UpdaterInfo.m_strHtmlAbout;
    Replace(text, "<ABOUT_SUB_TITLE/>", t.m_strApplicationInformation);
    Replace(text, "<ABOUT_APPLICATION/>", t.m_strAppDescription);
    Replace(text, "<ABOUT_VER/>", VersionLine(t));
    Replace(text, "<ABOUT_LEGAL/>", t.m_strLegalDisclaimers);
    Replace(text, "<COPYRIGHT/>", t.m_strRightsNotice);
    Replace(text, "<ABOUT_TERMS/>", t.m_strEulaLink);
    Replace(text, "<THIRD_PARTY_TITLE/>", t.m_strThirdPartyNotices);
    // The document name is built as tpn_ plus DocumentLanguage of the current culture id plus
    // .html.
    Replace(text, "<TAG_THIRD_PARTY_HTML/>",
            "tpn_" + DocumentLanguage(g_UpdaterInfo.m_wCultureId) + ".html");
    win::OutputDebugStringA(text.c_str());
    layers[LAYER_CONTENTS].content = std::move(text);
    layers[LAYER_CONTENTS].visible = 1;
    DebugTrace("%s--Show end\n", "UIAbout");
}
