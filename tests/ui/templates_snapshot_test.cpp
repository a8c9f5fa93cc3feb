// The debug snapshot: layers spliced into a copy of the page document.
#include "builders_fixture.h"
#include "ui/Builders.h"
#include "ui/DebugSnapshot.h"
#include "ui/Templates.h"
#include "util/DebugTrace.h"

namespace {

using buildertest::BuilderTest;
using buildertest::Drive;

// Every layer element is empty here, so each expected text below can be built by inserting the
// layer's content right after its start tag. DevicesLayer sits inside DeviceBackLayer, so its own
// end tag is followed by another "</div>".
const std::string kPage = "<body>"
                          "<div id=\"MenuLayer\"></div>"
                          "<div id=\"DeviceBackLayer\" class=\"deviceBackLayer\">"
                          "<div id=\"DevicesLayer\" class=\"devicesLayer\"></div></div>"
                          "<div id=\"ButtonsLayer\" class=\"buttonsLayer\"></div>"
                          "<div id=\"FooterLayer\" class=\"footerLayer\"></div>"
                          "<div id=\"CultureLayer\" class=\"cultureLayer\"></div>"
                          "</body>";

// Builds an expected snapshot by inserting `content` right after the first occurrence of
// `startTag` in `page`. The tag must occur in `page`. For example, the footer tag with "first"
// gives "...class=\"footerLayer\">first</div>...".
std::string WithLayer(const std::string& page, const std::string& startTag,
                      const std::string& content) {
    std::string text = page;
    size_t at = text.find(startTag);
    text.insert(at + startTag.size(), content);
    return text;
}

// SpliceRegion puts the new content in place of everything already between the start tag and the
// layer's end. The first content holds several inner "</div>" and no "</table>", yet the second
// splice still removes all of it.
TEST(DebugSnapshot, RegionRuleReplacesWhatWasSplicedBefore) {
    DebugSnapshot snapshot;
    snapshot.Load(kPage);
    // Drive rows hold "</div>" themselves: the second content still replaces the whole first.
    const std::string first = "<table><tr><td><div>A</div></td></tr><tr><td><div>B</div></td></tr>";
    const std::string second = "<table><tr><td><div>C</div></td></tr></table>";
    snapshot.SpliceRegion(kDevicesStartTag, first);
    EXPECT_EQ(snapshot.Text(), WithLayer(kPage, kDevicesStartTag, first));
    snapshot.SpliceRegion(kDevicesStartTag, second);
    EXPECT_EQ(snapshot.Text(), WithLayer(kPage, kDevicesStartTag, second));
    // An empty content clears the region, which gives back exactly the loaded page.
    snapshot.SpliceRegion(kDevicesStartTag, "");
    EXPECT_EQ(snapshot.Text(), kPage);
}

// SpliceEmpty writes only into an element that holds nothing. After "first" the footer is no
// longer empty, so "second" is dropped and not added to it.
TEST(DebugSnapshot, EmptyElementRuleKeepsTheFirstContent) {
    DebugSnapshot snapshot;
    snapshot.Load(kPage);
    snapshot.SpliceEmpty(kFooterStartTag, "first");
    snapshot.SpliceEmpty(kFooterStartTag, "second");
    EXPECT_EQ(snapshot.Text(), WithLayer(kPage, kFooterStartTag, "first"));
}

// In each case the splice finds nothing it may write into, so the text stays equal to the page
// that was loaded.
TEST(DebugSnapshot, UnknownOrUnclosedElementLeavesTheCopy) {
    struct Case {
        const char* why;
        std::string page;
        bool region;
    };
    // A devices start tag with no end tag anywhere after it.
    const std::string open = "<body><div id=\"DevicesLayer\" class=\"devicesLayer\">";
    const Case cases[] = {
        {"no such element, region", kPage, true},
        {"no such element, empty", kPage, false},
        {"no end tag after it", open, true},
        {"not empty", "<div id=\"LanguageLayer\" class=\"languageLayer\">x</div>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DebugSnapshot snapshot;
        snapshot.Load(c.page);
        // Only the unclosed page uses the devices tag. The other pages are given the LanguageLayer
        // tag, which kPage lacks and which the "not empty" page holds with "x" inside.
        const char* tag = c.page == open ? kDevicesStartTag
                                         : "<div id=\"LanguageLayer\" class=\"languageLayer\">";
        if (c.region)
            snapshot.SpliceRegion(tag, "content");
        else
            snapshot.SpliceEmpty(tag, "content");
        EXPECT_EQ(snapshot.Text(), c.page);
    }
}

class SnapshotBuilders : public BuilderTest {};

// In debug mode the builders splice their layers into the snapshot. Devices (region rule) reflects
// the latest drawing, while footer and culture (empty rule) keep the first drawing. The expected
// text has no ButtonsLayer content, so the buttons drawing leaves that layer as it was loaded.
TEST_F(SnapshotBuilders, BuildersSpliceTheirLayersInDebugMode) {
    Drive second;
    second.model = "Qelvari QX200 256GB";
    SetDrives({Drive{}, second}, 0);
    g_UpdaterInfo.m_wCultureId = 0x0409;
    SetDebugMode(true);
    snapshot.Load(kPage);
    UIDevices::Show(layers, snapshot);
    UIFooter::Show(layers, snapshot);
    UIMenu::Show(layers, snapshot);
    UICulture::Show(layers, snapshot);
    UIButtons::Show(layers, snapshot);
    // The first footer and culture contents are kept so that they can be compared with the second
    // drawing.
    const std::string firstFooter = layers[LAYER_FOOTER].content;
    const std::string firstCulture = layers[LAYER_CULTURE].content;
    // A second drawing with another selection and language.
    g_UpdaterInfo.m_iDeviceSelected = 1;
    g_UpdaterInfo.m_wCultureId = 0x040C;
    UIDevices::Show(layers, snapshot);
    UIFooter::Show(layers, snapshot);
    UICulture::Show(layers, snapshot);
    SetDebugMode(false);
    // These asserts make sure the second drawing really changed both layers; without them the
    // check that the first content is kept would prove nothing.
    ASSERT_NE(layers[LAYER_FOOTER].content, firstFooter);
    ASSERT_NE(layers[LAYER_CULTURE].content, firstCulture);

    std::string expected = kPage;
    // The expected text is built one layer at a time, each inserted after its own start tag. The
    // menu is drawn only once, so its current content is also its first.
    expected = WithLayer(expected, kDevicesStartTag, layers[LAYER_DEVICES].content);
    expected = WithLayer(expected, kFooterStartTag, firstFooter);
    expected = WithLayer(expected, kMenuStartTag, layers[LAYER_MENU].content);
    expected = WithLayer(expected, kCultureStartTag, firstCulture);
    EXPECT_EQ(snapshot.Text(), expected);
}

// With debug mode off, neither the builders nor LoadTemplates fill the snapshot. LoadTemplates
// also leaves m_strHtmlMain empty, even though it held a page copy beforehand.
TEST_F(SnapshotBuilders, DebugOffKeepsNoSnapshot) {
    SetDrives({Drive{}}, 0);
    g_UpdaterInfo.m_strHtmlMain = kPage; // even with a page copy at hand
    LoadTemplates(snapshot, nullptr);
    UIDevices::Show(layers, snapshot);
    UIFooter::Show(layers, snapshot);
    UIMenu::Show(layers, snapshot);
    UICulture::Show(layers, snapshot);
    UIButtons::Show(layers, snapshot);
    EXPECT_EQ(snapshot.Text(), "");
    EXPECT_EQ(g_UpdaterInfo.m_strHtmlMain, "");
}

} // namespace
