/*
 * Shows the licence page. The EULA template gets the name of the eula_ document for the current
 * language and two buttons, Accept calling RefreshDevices and Cancel calling Close, and is stored
 * in the visible EULA layer.
 */
#include "core/UpdaterInfo.h"
#include "ui/Builders.h"
#include "ui/ButtonFragments.h"
#include "ui/DocumentLanguage.h"
#include "ui/TagReplace.h"
#include "util/DebugTrace.h"

void UIEula::Show(LayerTable& layers) {
    const CultureText& t = g_UpdaterInfo.m_culture;
    std::string text = g_UpdaterInfo.m_strHtmlEula;
    Replace(text, "<TAG_EULA_HTML/>",
            "eula_" + DocumentLanguage(g_UpdaterInfo.m_wCultureId) + ".html");
    Replace(text, "<TAG_ACCEPT_BUTTON/>",
            GreenButton("href=\"javascript:external.RefreshDevices();\"", t.m_strAccept));
    Replace(text, "<TAG_CANCEL_BUTTON/>",
            GreenButton("href=\"javascript:external.Close();\"", t.m_strCancel));
    layers[LAYER_EULA].content = std::move(text);
    layers[LAYER_EULA].visible = 1;
    DebugTrace("%s--Show end\n", "UIEula");
}
