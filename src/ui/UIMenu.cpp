/*
 * Builds the options menu with a single About item that calls NavAbout, stores it in the visible
 * menu layer, then splices it into the debug snapshot.
 */
#include "core/UpdaterInfo.h"
#include "ui/Builders.h"
#include "ui/DebugSnapshot.h"
#include "ui/FormatText.h"
#include "ui/TagReplace.h"
#include "util/DebugTrace.h"

void UIMenu::Show(LayerTable& layers, DebugSnapshot& snapshot) {
    const CultureText& t = g_UpdaterInfo.m_culture;
    DebugTrace("UIMenu::Show()\r\n");
    std::string items =
        FormatText("<li><a href=\"javascript:NavAbout();\">%s</a></li>", {t.m_strAboutTitle});
    std::string text = g_UpdaterInfo.m_strHtmlMenu;
    Replace(text, "<TAG_MENU_TITLE/>", t.m_strOptions);
    Replace(text, "<TAG_MENU_ITEMS/>", items);
    // Copied rather than moved, because the snapshot splice below still reads text.
    layers[LAYER_MENU].content = text;
    layers[LAYER_MENU].visible = 1;
    snapshot.SpliceEmpty(kMenuStartTag, text);
    DebugTrace("%s--Show end\n", "UIMenu");
}
