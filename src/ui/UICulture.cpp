/*
 * Builds the language chooser. Each known culture gets one radio-button cell, three cells to a
 * table row, with the current culture checked. The cells go into the culture template together
 * with the title and an OK button that calls SelectCultureClose. The markup is spliced into the
 * debug snapshot and stored in the visible culture layer.
 */
#include "core/UpdaterInfo.h"
#include "ui/Builders.h"
#include "ui/ButtonFragments.h"
#include "ui/DebugSnapshot.h"
#include "ui/TagReplace.h"
#include "util/DebugTrace.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kCellsPerRow = 3;
// No culture id is recorded before the first switch, while the built-in English is in force.
constexpr uint16_t kBuiltInCulture = 0x0409;
constexpr const char* kCell =
    "<td width=\"20\"><span onClick=\"window.external.SelectCulture('<LANG_ID/>')\"><input "
    "name=\"culture\" type=\"radio\" value=\"<LANG_ID/>\"  <CHECKED/>/><LANG_NAME/></span></td>";

std::string CultureCells() {
    const Culture& culture = g_UpdaterInfo.m_culture;
    // Capping the count at kMaxCultures keeps the loop to at most that many entries.
    int count = std::min(culture.m_nCultureCount, Culture::kMaxCultures);
    // While the id is still 0, the entry of the built-in culture is the one checked.
    const uint16_t current =
        g_UpdaterInfo.m_wCultureId ? g_UpdaterInfo.m_wCultureId : kBuiltInCulture;
    std::string cells;
    for (int i = 0; i < count; ++i) {
        const CultureEntry& entry = culture.m_arrCulture[i];
        std::string cell = kCell;
        Replace(cell, "<LANG_ID/>", std::to_string(entry.wLangId));
        Replace(cell, "<LANG_NAME/>", culture.GetCultureDisplayName(entry.strDll));
        Replace(cell, "<CHECKED/>", entry.wLangId == current ? "checked" : "");
        if (i % kCellsPerRow == 0)
            cells += "<tr>";
        cells += cell;
        if (i % kCellsPerRow == kCellsPerRow - 1)
            cells += "</tr>";
    }
    // A short last row is closed with one filler cell. With 5 cultures, cell 3 opens the second
    // row and cell 4 leaves it open, so 5 % 3 = 2 adds the filler and </tr>.
    if (count % kCellsPerRow != 0)
        cells += "<td>&nbsp;</td></tr>";
    return cells;
}

} // namespace

void UICulture::Show(LayerTable& layers, DebugSnapshot& snapshot) {
    const CultureText& t = g_UpdaterInfo.m_culture;
    std::string text = g_UpdaterInfo.m_strHtmlCulture;
    Replace(text, "<CULTURE_RADIO_BUTTONS/>", CultureCells());
    Replace(text, "<CULTURE_TITLE/>", t.m_strChooseLanguage);
    Replace(text, "<OK_BUTTON/>",
            GreenButton("href=\"javascript:external.SelectCultureClose();\"", t.m_strOk));
    snapshot.SpliceEmpty(kCultureStartTag, text);
    layers[LAYER_CULTURE].content = std::move(text);
    layers[LAYER_CULTURE].visible = 1;
    DebugTrace("%s--Show end\n", "UICulture");
}
