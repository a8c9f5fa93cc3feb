// The about, licence and language pages.
#include "builders_fixture.h"
#include "ui/Builders.h"
#include "util/Files.h"

namespace {

using buildertest::BuilderTest;
using buildertest::Green;
using buildertest::Part;

// Shares the builder fixture's layers and snapshot; each test sets the fields of g_UpdaterInfo it
// depends on before calling a page's Show, because the builders read that global state.
class Pages : public BuilderTest {};

TEST_F(Pages, AboutNamesATestServerInTheVersionLine) {
    struct Case {
        const char* why;
        std::string url;
        std::string suffix;
    };
    const Case cases[] = {
        {"vendor server", kVendorServer, ""},
        {"test server", "http://127.0.0.1:8080/", " TEST, http://127.0.0.1:8080/"},
        {"vendor server in other case", "https://WWW.qelvari.example/",
         " TEST, https://WWW.qelvari.example/"},
        {"address with markup", "http://x/?a=<b>&c", " TEST, http://x/?a=&lt;b&gt;&amp;c"},
    };
    // The version line must carry exactly the build's product version, so the cases below only
    // need to vary the suffix that follows it.
    const std::string version = GetProductVersion(nullptr);
    ASSERT_EQ(version, QZU_PRODUCT_VERSION);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Only the configured main URL differs between cases. The comparison with the vendor
        // server is case-sensitive, so an upper-case copy of the vendor address is still labelled
        // TEST. Markup in a test address must come out escaped, e.g. "<b>&c" becomes
        // "&lt;b&gt;&amp;c".
        g_UpdaterInfo.m_strMainUrl = c.url;
        UIAbout::Show(layers);
        EXPECT_EQ(Part(layers[LAYER_CONTENTS].content, "ver"), "Version: " + version + c.suffix);
    }
}

TEST_F(Pages, AboutTextsAndNoticeDocument) {
    // Culture 3082 selects the Spanish notice document checked below (tpn_spanish.html), while the
    // texts themselves stay English.
    g_UpdaterInfo.m_wCultureId = 3082;
    // The layer is hidden first so that the final check proves Show made it visible, rather than
    // finding it left visible by an earlier call.
    layers[LAYER_CONTENTS].visible = 0;
    UIAbout::Show(layers);
    const std::string& text = layers[LAYER_CONTENTS].content;
    EXPECT_EQ(Part(text, "sub"), "Application Information");
    EXPECT_EQ(
        Part(text, "app"),
        "The Qelvari ZOD Urizavu allows users to update the firmware on their Qelvari SSD(s).");
    EXPECT_EQ(Part(text, "legal"), "Legal Disclaimers");
    EXPECT_EQ(Part(text, "copy"), g_UpdaterInfo.m_culture.m_strRightsNotice);
    // Without this check the equality above would also pass when both the notice and the built
    // part were empty.
    EXPECT_FALSE(g_UpdaterInfo.m_culture.m_strRightsNotice.empty());
    EXPECT_EQ(Part(text, "terms"), "To read the End User License Agreement <a "
                                   "href='javascript:linkTrovikTerms();'>click here.</a>");
    EXPECT_EQ(Part(text, "tpt"), "Third Party Notices");
    EXPECT_NE(text.find("<iframe src=\"IMG/tpn_spanish.html\">"), std::string::npos);
    EXPECT_EQ(Part(text, "guide"), "<GUIDE_CHECK_FOR_UPDATE/>");
    EXPECT_EQ(layers[LAYER_CONTENTS].visible, 1);
}

TEST_F(Pages, LicenceDocumentByCultureAndItsButtons) {
    struct Case {
        unsigned id;
        const char* file;
    };
    // Several ids share one document. 2057, 1033 and the unset id 0 all map to English, and 31748
    // and 1028 both map to traditional Chinese. Each case checks the iframe together with both
    // buttons.
    const Case cases[] = {
        {3082, "eula_spanish.html"},
        {2057, "eula_english.html"},
        {1033, "eula_english.html"},
        {0, "eula_english.html"},
        {31748, "eula_traditionalchinese.html"},
        {4, "eula_simplifiedchinese.html"},
        {2060, "eula_french.html"},
        {1055, "eula_turkish.html"},
        {2070, "eula_portuguese.html"},
        {1028, "eula_traditionalchinese.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        g_UpdaterInfo.m_wCultureId = static_cast<uint16_t>(c.id);
        layers[LAYER_EULA].visible = 0;
        UIEula::Show(layers);
        EXPECT_EQ(layers[LAYER_EULA].content,
                  "<iframe src=\"IMG/" + std::string(c.file) + "\"></iframe>{accept:" +
                      Green("href=\"javascript:external.RefreshDevices();\"", "Accept") +
                      ":accept}{cancel:" +
                      Green("href=\"javascript:external.Close();\"",
                            "<nobr>&nbsp;&nbsp;Cancel&nbsp;&nbsp;</nobr>") +
                      ":cancel}");
        EXPECT_EQ(layers[LAYER_EULA].visible, 1);
    }
}

// Counts occurrences of `what` in `text`. The search resumes one character past each match, so
// overlapping matches are counted as well. For example, "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(Pages, LanguageChoicesInRowsOfThree) {
    struct Case {
        int cultures;
        size_t rows;
        bool filler;
    };
    // The choices are laid out three to a row. For example, 17 cultures give 5 full rows plus a
    // row of 2 that is closed by a filler cell, 6 rows in all. 6 and 3 fill their rows exactly and
    // need no filler. 0 produces no rows at all.
    const Case cases[] = {{17, 6, true}, {6, 2, false}, {1, 1, true}, {3, 1, false}, {0, 0, false}};
    // 0x040C is 1036, so the French choice is the checked one in every case.
    g_UpdaterInfo.m_wCultureId = 0x040C;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cultures << " cultures");
        g_UpdaterInfo.m_culture.m_nCultureCount = c.cultures;
        UICulture::Show(layers, snapshot);
        const std::string cells = Part(layers[LAYER_CULTURE].content, "cells");

        EXPECT_EQ(Count(cells, "<tr>"), c.rows);
        EXPECT_EQ(Count(cells, "</tr>"), c.rows);
        EXPECT_EQ(Count(cells, "<input "), static_cast<size_t>(c.cultures));
        EXPECT_EQ(Count(cells, "<td>&nbsp;</td></tr>"), c.filler ? 1u : 0u);
        // A filler cell may appear only at the very end, closing the last, short row.
        EXPECT_EQ(cells.ends_with("<td>&nbsp;</td></tr>"), c.filler);
        if (c.cultures > 0) {
            EXPECT_TRUE(cells.starts_with("<tr><td width=\"20\">"));
            EXPECT_TRUE(cells.ends_with("</td></tr>"));
        }
        if (c.cultures == 17) {
            // The last row holds the last two cultures and the filler.
            size_t last = cells.rfind("<tr>");
            // The last row is everything from the last "<tr>" to the end of the cells part.
            std::string lastRow = cells.substr(last);
            EXPECT_EQ(Count(lastRow, "<input "), 2u);
            EXPECT_NE(lastRow.find("value=\"31748\""), std::string::npos);
        }
    }
}

TEST_F(Pages, LanguageCellsCheckOnlyTheCurrentCulture) {
    g_UpdaterInfo.m_wCultureId = 0x040C;
    UICulture::Show(layers, snapshot);
    const std::string& text = layers[LAYER_CULTURE].content;
    const std::string french =
        "<td width=\"20\"><span onClick=\"window.external.SelectCulture('1036')\"><input "
        "name=\"culture\" type=\"radio\" value=\"1036\"  checked/>Français</span></td>";
    const std::string english =
        "<td width=\"20\"><span onClick=\"window.external.SelectCulture('1033')\"><input "
        "name=\"culture\" type=\"radio\" value=\"1033\"  />English</span></td>";
    EXPECT_NE(text.find(french), std::string::npos) << text;
    EXPECT_NE(text.find(english), std::string::npos) << text;
    // Exactly one choice is checked on the whole page, not merely one among the cells.
    EXPECT_EQ(Count(text, "checked"), 1u);
    EXPECT_EQ(Part(text, "title"), "Choose Your Language");
    EXPECT_EQ(Part(text, "ok"), Green("href=\"javascript:external.SelectCultureClose();\"",
                                      "<nobr>&nbsp;&nbsp;&nbsp;OK&nbsp;&nbsp;&nbsp;</nobr>"));
    EXPECT_EQ(layers[LAYER_CULTURE].visible, 1);

    // Before the first switch no id is recorded and the built-in English is in force.
    g_UpdaterInfo.m_wCultureId = 0;
    UICulture::Show(layers, snapshot);
    EXPECT_EQ(Count(layers[LAYER_CULTURE].content, "checked"), 1u);
    EXPECT_NE(layers[LAYER_CULTURE].content.find("value=\"1033\"  checked/>"), std::string::npos);
}

} // namespace
