// The frame around the page: header, button row, footer and menu.
#include "builders_fixture.h"
#include "ui/Builders.h"

#include <functional>

namespace {

using buildertest::BuilderTest;
using buildertest::Drive;

// The back link expected on the About and Language pages only.
const std::string kBackLink =
    "<a id=\"goBackHome\" title=\"Go back to main screen\" href=\"javascript:NavHome();\"><img "
    "onmouseover=\"this.src='../IMG/back_over.png'\" onmouseout=\"this.src='../IMG/back.png'\" "
    "border=\"0\" src=\"../IMG/back.png\"></a>";

// The full header with back slot, picture and title, as the fixture's header template fills it.
std::string Header(const std::string& back, const std::string& picture, const std::string& title) {
    return "<div class=\"headerButton\">" + back + "</div><div class=\"headerImage\"><img src=\"" +
           picture + "\" align=\"absmiddle\" width=\"40\" height=\"40\" /></div><div " +
           "class=\"headerTitle\">" + title + "</div>";
}

// The table header expected on page 1 instead of the fixture template.
std::string PlainHeader(const std::string& title) {
    return "<table width=\"100%\" border=\"0\"  cellspacing=\"0\" cellpadding=\"0\" height=\"44\" "
           "background=\"IMG/header.png\"> <tr>\t<td width=\"40%\"></td> <td width=\"60%\" "
           "class=\"titleMain\">" +
           title + "</td> </tr> </table>";
}

class Frame : public BuilderTest {};

TEST_F(Frame, HeaderByPage) {
    struct Case {
        int page;
        std::string bootCommand;
        std::string content;
    };
    const std::string noBack = "<BACK_BUTTON_TAG/>";
    // Page 1's title gains "Firmware Update" only for the boot command "qelvari.command=ffu"
    // exactly; "FFU" gives the plain title with its trailing space. Pages 17 and 0 leave picture
    // and title empty.
    const Case cases[] = {
        {1, "", PlainHeader("ZOD Urizavu ")},
        {1, "qelvari.command=ffu", PlainHeader("ZOD Urizavu Firmware Update")},
        {1, "qelvari.command=FFU", PlainHeader("ZOD Urizavu ")},
        {3, "", Header(kBackLink, "IMG/about.png", "About")},
        {4, "", Header(kBackLink, "IMG/settings.png", "Language")},
        {5, "", Header(noBack, "IMG/firmware_update.png", "Firmware Update")},
        {16, "", Header(noBack, "IMG/firmware_update.png", "Firmware Update")},
        {17, "", Header(noBack, "", "")},
        {0, "", Header(noBack, "", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " " << c.bootCommand);
        g_UpdaterInfo.m_strPendingBootCommand = c.bootCommand;
        // Reset so the visibility check proves Show set it.
        layers[LAYER_HEADER].visible = 0;
        UIHeader::Show(layers, c.page);
        EXPECT_EQ(layers[LAYER_HEADER].content, c.content);
        EXPECT_EQ(layers[LAYER_HEADER].visible, 1);
    }
}

TEST_F(Frame, FooterNamesTheSelectedDriveOnlyWhileOneCanBeUpdated) {
    struct Case {
        const char* why;
        std::vector<Drive> drives;
        int selected;
        std::string name;
    };
    Drive other;
    other.model = "Qelvari QX200 256GB";
    Drive notListed;
    notListed.listed = false;
    // Selection -1 or past the records gives an empty name; with no updatable drive or no records
    // the tag stays.
    const Case cases[] = {
        {"selected drive", {Drive{}, other}, 1, "Qelvari QX200 256GB"},
        {"none selected", {Drive{}}, -1, ""},
        {"selection beyond the records", {Drive{}}, 3, ""},
        {"no drive can be updated", {notListed}, 0, "<DEVICE_NAME_TAG/>"},
        {"no records", {}, 0, "<DEVICE_NAME_TAG/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SetDrives(c.drives, c.selected);
        layers[LAYER_FOOTER].visible = 0;
        UIFooter::Show(layers, snapshot);
        // The fixture's footer template is the name tag followed by this comment, so only the
        // tag's text varies.
        EXPECT_EQ(layers[LAYER_FOOTER].content, c.name + "<!-- <p>footer</p> -->");
        EXPECT_EQ(layers[LAYER_FOOTER].visible, 1);
    }
}

TEST_F(Frame, MenuHoldsTheAboutItemInTheCurrentTexts) {
    UIMenu::Show(layers, snapshot);
    EXPECT_EQ(layers[LAYER_MENU].content,
              "<div class=\"menuWrap\"><div class=\"menu\"><ul><li><a href=\"#\">Options</a><div "
              "class=\"lastMenu\"><ul><li><a href=\"javascript:NavAbout();\">About</a></li></ul>"
              "</div></li></ul></div></div>");
    EXPECT_EQ(layers[LAYER_MENU].visible, 1);

    // After a culture change the next menu is in the new texts.
    g_UpdaterInfo.m_culture.m_strOptions = "Options FR";
    g_UpdaterInfo.m_culture.m_strAboutTitle = "À propos";
    UIMenu::Show(layers, snapshot);
    EXPECT_NE(layers[LAYER_MENU].content.find("<a href=\"#\">Options FR</a>"), std::string::npos);
    EXPECT_NE(layers[LAYER_MENU].content.find("NavAbout();\">À propos</a>"), std::string::npos);
}

TEST_F(Frame, ButtonRowKeepsItsContentAndIsShown) {
    // An empty row stays empty; Show only makes the layer visible.
    layers[LAYER_BUTTONS].content = "";
    UIButtons::Show(layers, snapshot);
    EXPECT_EQ(layers[LAYER_BUTTONS].content, "");
    EXPECT_EQ(layers[LAYER_BUTTONS].visible, 1);
}

TEST_F(Frame, EveryBuilderTracesItsStartAndEnd) {
    struct Case {
        const char* builder;
        std::function<void()> show;
        std::vector<std::string> lines;
    };
    // Each expected line must follow a "]" in the trace, in this order.
    const Case cases[] = {
        {"header",
         [&] { UIHeader::Show(layers, 4); },
         {"UIHeader--Show start\n", "t_GuiMainWnd->m_Progress_Info = 4\r\n",
          "UIHeader--Show end\n"}},
        {"buttons",
         [&] { UIButtons::Show(layers, snapshot); },
         {"UIButtons::Show()\r\n", "UIButtons--Show end\n"}},
        {"footer",
         [&] { UIFooter::Show(layers, snapshot); },
         {"UIFooter::Show()\r\n", "UIFooter--Show end\n"}},
        {"menu",
         [&] { UIMenu::Show(layers, snapshot); },
         {"UIMenu::Show()\r\n", "UIMenu--Show end\n"}},
        {"language page", [&] { UICulture::Show(layers, snapshot); }, {"UICulture--Show end\n"}},
        {"about page", [&] { UIAbout::Show(layers); }, {"UIAbout--Show end\n"}},
        {"licence page", [&] { UIEula::Show(layers); }, {"UIEula--Show end\n"}},
        {"firmware page",
         [&] { UIFirmwareUpdate().Show(layers, 5); },
         {"UIFirmwareUpdate--Show end\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builder);
        std::string trace = buildertest::Traced(c.show);
        size_t at = 0;
        for (const std::string& line : c.lines) {
            // Searching from the last match makes a line that appears out of order fail.
            at = trace.find("]" + line, at);
            EXPECT_NE(at, std::string::npos) << line << " in " << trace;
        }
    }
}

} // namespace
