// The page the program carries: every resource the browser and the template store ask for, the
// tags and element ids the builders and the page script rely on, the classes the builders write
// and the functions the host calls.
#include "win/modules.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

// Returns the compiled resource bundle that NamedResource looks paths up in.
extern "C" GResource* qzu_program_resource(void);

namespace {

// A resource the browser reaches by address (type and upper-case name), as the program carries it.
std::string NamedResource(const std::string& type, const std::string& name) {
    // The path is the type and the name under /qzu. For example, type IMG and name ALARM.PNG give
    // /qzu/IMG/ALARM.PNG.
    const std::string path = "/qzu/" + type + "/" + name;
    GBytes* bytes = g_resource_lookup_data(qzu_program_resource(), path.c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    // A failed lookup returns an empty string instead of stopping the test. Callers then fail on
    // their own size or content checks.
    if (!bytes)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The bytes are copied into the string before the reference is dropped, because the data
    // belongs to the GBytes.
    std::string text(data, size);
    g_bytes_unref(bytes);
    return text;
}

// A numbered template, found the way the template store finds it.
std::string Template(int id) {
    // Looks the template up by number with the RT_HTML type, through the win wrappers. A number
    // with no template yields an empty string, which the template tests assert against.
    win::HRSRC found = win::FindResourceA(nullptr, id, win::RT_HTML);
    if (!found)
        return {};
    const auto* data =
        static_cast<const char*>(win::LockResource(win::LoadResource(nullptr, found)));
    // The length comes from SizeofResource rather than from scanning for a terminator.
    return std::string(data, win::SizeofResource(nullptr, found));
}

std::string WithoutComments(std::string text, const std::string& open, const std::string& close) {
    for (size_t start; (start = text.find(open)) != std::string::npos;) {
        size_t end = text.find(close, start + open.size());
        text.erase(start,
                   end == std::string::npos ? std::string::npos : end + close.size() - start);
    }
    return text;
}

bool DefinesClass(const std::string& css, const std::string& name) {
    // The lookahead stops a class from matching a longer name, so "menu" is not found in
    // ".menuWrap". Any occurrence of the dotted name counts, including one inside a compound
    // selector.
    return std::regex_search(css, std::regex("\\." + name + "(?![A-Za-z0-9_-])"));
}

// Reads four bytes, most significant first. For example, bytes 00 00 03 20 give 800. The caller
// must make sure at + 4 is within the string.
unsigned BigEndian32(const std::string& bytes, size_t at) {
    unsigned value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Reads two bytes, least significant first; for example, bytes 18 00 give 24.
unsigned LittleEndian16(const std::string& bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Each entry names a resource and a substring that must appear in its bytes.
struct CarriedResource {
    const char* type;
    const char* name;
    const char* contains;
};

const CarriedResource kCarried[] = {
    {"HTML", "MAIN.HTML", "<div id=\"MessageLayer\">"},
    {"CSS", "JQUERY-UI.CSS", ".ui-widget"},
    {"CSS", "JQUERY-STYLE.CSS", ".ui-widget"},
    {"CSS", "STYLE.CSS", ":root"},
    {"CSS", "MENU.CSS", ".lastMenu"},
    {"JS", "JQUERY-1.9.1.JS", "jQuery v3"},
    {"JS", "JQUERY-UI.JS", "jQuery UI"},
    {"JS", "HTMLDRIVER.JS", "function toggleBox("},
    {"JS", "SLIDER.JS", "DevicesLayer"},
    {"IMG", "EULA_ENGLISH.HTML", "Licence Agreement"},
    {"IMG", "TPN_ENGLISH.HTML", "MIT License"},
};

// An entry whose resource is missing fails here too, because the empty string contains no
// substring.
TEST(PageResources, EveryDocumentStyleSheetAndScriptIsCarried) {
    for (const auto& r : kCarried) {
        SCOPED_TRACE(std::string(r.type) + "/" + r.name);
        const std::string bytes = NamedResource(r.type, r.name);
        EXPECT_NE(bytes.find(r.contains), std::string::npos);
    }
}

struct Picture {
    const char* name;
    unsigned width;
    unsigned height;
};

// Each at the size the pages draw it.
const Picture kPictures[] = {
    {"WARNING.PNG", 24, 24},        {"ALARM.PNG", 24, 24},         {"HEADER.PNG", 800, 44},
    {"ABOUT.PNG", 40, 40},          {"SETTINGS.PNG", 40, 40},      {"FIRMWARE_UPDATE.PNG", 40, 40},
    {"BACK.PNG", 32, 32},           {"BACK_OVER.PNG", 32, 32},     {"DOWN_ARROW.PNG", 12, 8},
    {"REFRESH_NORMAL.PNG", 24, 24}, {"REFRESH_HOVER.PNG", 24, 24}, {"REFRESH_DISABLE.PNG", 24, 24},
};

TEST(PageResources, PicturesAreCarriedAtTheirDrawnSize) {
    for (const auto& p : kPictures) {
        SCOPED_TRACE(p.name);
        const std::string png = NamedResource("IMG", p.name);
        // Reads below go up to byte 23, so a short file stops here instead of being read past its
        // end.
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // After the 8-byte PNG signature, the IHDR chunk's data starts at byte 16, with the width
        // there and the height at 20, both big-endian.
        EXPECT_EQ(BigEndian32(png, 16), p.width);
        EXPECT_EQ(BigEndian32(png, 20), p.height);
    }
    // The states of one picture differ by colour, so their bytes differ.
    EXPECT_NE(NamedResource("IMG", "REFRESH_NORMAL.PNG"),
              NamedResource("IMG", "REFRESH_HOVER.PNG"));
    EXPECT_NE(NamedResource("IMG", "BACK.PNG"), NamedResource("IMG", "BACK_OVER.PNG"));

    const std::string gif = NamedResource("IMG", "LOADER.GIF");
    ASSERT_GT(gif.size(), 10u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    // A GIF stores its screen width at byte 6 and its height at byte 8, each in two little-endian
    // bytes.
    EXPECT_EQ(LittleEndian16(gif, 6), 24u);
    EXPECT_EQ(LittleEndian16(gif, 8), 24u);
    size_t frames = 0;
    // Each match of the three-byte marker counts as one frame. The search resumes one byte past
    // each hit, so a match is never counted twice.
    for (size_t at = 0; (at = gif.find("\x21\xF9\x04", at)) != std::string::npos; ++at)
        ++frames;
    EXPECT_GT(frames, 1u) << "the loader turns";
}

// The tags must match the template's tags exactly, as a set. Each markup string only has to appear
// somewhere in the template.
struct TemplateContract {
    int id;
    std::set<std::string> tags;
    std::vector<std::string> markup; // ids and attributes the page script or the host look for
};

// An empty tag set means the template must contain no tags at all, since the check below compares
// sets for equality.
const TemplateContract kTemplates[] = {
    {149,
     {"BACK_BUTTON_TAG", "IMAGE_TAG", "TITLE_TAG"},
     {"id=\"HeaderButton\" class=\"headerButton\"", "id=\"HeaderImage\" class=\"headerImage\"",
      "id=\"HeaderTitle\" class=\"headerTitle\""}},
    {151,
     {"TAG_MENU_TITLE", "TAG_MENU_ITEMS"},
     {"class=\"menuWrap\"", "class=\"menu\"", "class=\"lastMenu\"", "class=\"clear10\"",
      "src=\"IMG/down_arrow.png\" width=\"12\" height=\"8\""}},
    {160, {"DEVICE_NAME_TAG"}, {}},
    {162, {}, {}},
    {163, {}, {}},
    {164,
     {"TAG_EULA_HTML", "TAG_ACCEPT_BUTTON", "TAG_CANCEL_BUTTON"},
     {"id=\"MenuBackLayer\" class=\"menuBackEulaLayer\"", "class=\"contentsElementPR\"",
      "src=\"IMG/<TAG_EULA_HTML/>\" width=\"550\" height=\"434\"", "class=\"enableAgreeTable\""}},
    {167,
     {"SELECT_DRIVE_TITLE", "TOOLTIP_REFRESH", "DEVICES_TAG"},
     {"class=\"selectDrive\"", "id=\"RefreshButton\" href=\"javascript:refreshDevices();\"",
      "src=\"../IMG/refresh_normal.png\"", "'../IMG/refresh_hover.png'",
      "'../IMG/refresh_disable.png'", "title=\"<TOOLTIP_REFRESH/>\"", "id=\"loading\""}},
    {168,
     {"CULTURE_TITLE", "CULTURE_RADIO_BUTTONS", "OK_BUTTON"},
     {"class=\"titleSub\"", "name=\"myCulture\"", "class=\"cultureTop\"",
      "cellspacing=\"20\" cellpadding=\"5\"", "class=\"genButtonBack\"",
      "class=\"okCultureLayer\""}},
    {169,
     {"TAG_MESSAGE_TEXT1", "TAG_MESSAGE_TEXT2", "TAG_MESSAGE_TEXT3", "TAG_ERROR_IMG",
      "TAG_ERROR_TEXT1", "TAG_ERROR_TEXT2", "TAG_BUTTON_OK", "TAG_BUTTON_CANCEL"},
     {"messageLayer\"", "class=\"messageText1\"", "class=\"messageText2\"",
      "class=\"messageText3\"", "class=\"errorImg\"", "class=\"errorText1\"",
      "class=\"errorText2\"", "class=\"messageButtonLayer\""}},
    {172, {}, {}},
    {173, {}, {}},
    {237,
     {"ABOUT_SUB_TITLE", "ABOUT_APPLICATION", "ABOUT_VER", "ABOUT_LEGAL", "COPYRIGHT",
      "ABOUT_TERMS", "THIRD_PARTY_TITLE", "TAG_THIRD_PARTY_HTML", "GUIDE_CHECK_FOR_UPDATE"},
     {"class=\"contentsElement\"", "class=\"titleSub\"", "class=\"textWhiteGrayDesc\"",
      "src=\"IMG/<TAG_THIRD_PARTY_HTML/>\" width=\"100%\" height=\"145\""}},
    {261,
     {"TAG_DESCRIPTION_HTML", "TAG_NO_DRIVE_SUMMARY", "TAG_DRIVE_SUMMARY", "TAG_FFU_DESC",
      "TAG_PROTECTED_SSD_DESC", "TAG_BUTTON", "SUMMARY_TITLE_MODEL", "SUMMARY_TAG_MODEL",
      "SUMMARY_TITLE_SERIAL", "SUMMARY_TAG_SERIAL", "SUMMARY_TITLE_CAPACITY",
      "SUMMARY_TAG_CAPACITY", "SUMMARY_TITLE_FIRMWARE", "SUMMARY_TAG_FIRMWARE",
      "SUMMARY_TITLE_NEWFIRMWARE", "SUMMARY_TAG_NEWFIRMWARE", "TAG_FIRMWARE_UPDATE_STRING",
      "TAG_UPDATE_METHOD_TABS", "TAG_NEXT_START_INFO", "TAG_NEXT_START_STATUS",
      "TAG_NEXT_START_PROTECTED", "TAG_NEXT_START_BUTTON"},
     {"id=\"FwDirectUpdate\"", "id=\"FwMediaLessUpdate\"", "class=\"fwOnlineCheck\""}},
    {262,
     {"TAG_MESSAGE_TEXT1", "TAG_MESSAGE_TEXT2", "TAG_ERROR_TEXT1", "TAG_ERROR_TEXT2",
      "TAG_BUTTON_OK", "TAG_BUTTON_CANCEL"},
     {"id=\"FwDownloadProgressLayer\" class=\"downloadProgressLayer\"", "id=\"FwDownloadSoFar\"",
      "id=\"FwDownloadPercent\""}},
    {268,
     {"TAG_MESSAGE_TEXT1", "TAG_MESSAGE_TEXT2", "TAG_ERROR_TEXT1", "TAG_ERROR_TEXT2",
      "TAG_BUTTON_OK", "TAG_BUTTON_CANCEL"},
     {"messageSmallLayer\"", "class=\"messageSmallText1\"",
      "id=\"FwDownloadProgressLayer\" class=\"downloadProgressLayer\"", "id=\"FwDownloadSoFar\"",
      "id=\"FwDownloadPercent\""}},
    {269,
     {"TAG_MESSAGE_TEXT1", "TAG_MESSAGE_TEXT2", "TAG_MESSAGE_TEXT3", "TAG_ERROR_IMG",
      "TAG_ERROR_TEXT1", "TAG_ERROR_TEXT2", "TAG_BUTTON_OK", "TAG_BUTTON_CANCEL"},
     {"class=\"messageButtonLayer\""}},
    {270,
     {"TAG_MESSAGE_TEXT1", "TAG_MESSAGE_TEXT2", "TAG_MESSAGE_TEXT3", "TAG_ERROR_IMG",
      "TAG_ERROR_TEXT1", "TAG_ERROR_TEXT2", "TAG_BUTTON_OK", "TAG_BUTTON_CANCEL"},
     {"class=\"messageButtonLayer\""}},
};

TEST(PageResources, TemplatesCarryExactlyTheirTagsAndTheElementsTheScriptFinds) {
    // Every placeholder of the form <NAME/> counts, including one inside an attribute value. The
    // name set of template 164, for instance, includes TAG_EULA_HTML from its src attribute. A
    // repeated tag collapses into one set entry.
    const std::regex tag("<([A-Z0-9_]+)/>");
    for (const auto& t : kTemplates) {
        SCOPED_TRACE(t.id);
        const std::string text = Template(t.id);
        ASSERT_FALSE(text.empty());
        std::set<std::string> found;
        for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it)
            found.insert((*it)[1]);
        // Set equality makes both a missing tag and an unexpected extra tag fail.
        EXPECT_EQ(found, t.tags);
        for (const auto& m : t.markup)
            EXPECT_NE(text.find(m), std::string::npos) << m;
    }
}

// An empty cls matches a div with no class, because the regex group for the class then reads as an
// empty string.
struct Layer {
    const char* id;
    const char* cls; // empty: the element has no class
};

const Layer kLayers[] = {
    {"FootLayer", "footLayer"},
    {"DeviceBackLayer", "deviceBackLayer"},
    {"DevicesLayer", "devicesLayer"},
    {"MenuLayer", ""},
    {"DisclaimerLayer", ""},
    {"CancelLayer", "cancelLayer"},
    {"InfoLayer", "infoLayer"},
    {"HeaderLayer", "headerLayer"},
    {"TitleLayer", "titleLayer"},
    {"ButtonsLayer", "buttonsLayer"},
    {"VersionLayer", "versionLayer"},
    {"EulaLayer", "eulaLayer"},
    {"RebootMessageLayer", "rebootMessageLayer"},
    {"FooterLayer", "footerLayer"},
    {"CultureLayer", "cultureLayer"},
    {"HomeLayer", "homeLayer"},
    {"ContentsLayer", "contentsLayer"},
    {"MessageLayer", ""},
};

TEST(PageResources, PageDocumentHasItsLayersInOrderAndLoadsItsFilesInOrder) {
    const std::string page = NamedResource("HTML", "MAIN.HTML");
    ASSERT_FALSE(page.empty());
    // The document carried by address and template 163 must be byte for byte the same.
    EXPECT_EQ(Template(163), page) << "the debug snapshot starts from the same document";

    std::vector<std::pair<std::string, std::string>> elements;
    // Matches a div opening tag with an id of letters and an optional class of letters, in that
    // attribute order. A closing tag that follows at once marks the div as empty in the source. A
    // div with other attributes or another attribute order does not match at all.
    const std::regex div("<div id=\"([A-Za-z]+)\"(?: class=\"([A-Za-z]+)\")?>(</div>)?");
    for (std::sregex_iterator it(page.begin(), page.end(), div), end; it != end; ++it) {
        elements.emplace_back((*it)[1], (*it)[2]);
        // DeviceBackLayer is exempt because it holds DevicesLayer, as the position checks below
        // require.
        if ((*it)[1] != "DeviceBackLayer") {
            EXPECT_TRUE((*it)[3].matched) << (*it)[1] << " starts empty";
        }
    }
    // The count is asserted before indexing kLayers, so a surplus or missing div stops the test
    // instead of reading out of range.
    ASSERT_EQ(elements.size(), std::size(kLayers));
    for (size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(kLayers[i].id);
        EXPECT_EQ(elements[i].first, kLayers[i].id);
        EXPECT_EQ(elements[i].second, kLayers[i].cls);
    }
    const size_t back = page.find("<div id=\"DeviceBackLayer\"");
    const size_t devices = page.find("<div id=\"DevicesLayer\"");
    EXPECT_LT(back, devices);
    // DevicesLayer must open before the first closing div after DeviceBackLayer opens, which puts
    // the list inside its backing.
    EXPECT_LT(devices, page.find("</div>", back)) << "the drive list sits inside its backing";

    EXPECT_NE(page.find("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\""),
              std::string::npos);
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
    EXPECT_NE(page.find("content=\"IE=8,IE=9,IE=10\""), std::string::npos);
    EXPECT_NE(page.find("<title>Qelvari ZOD Urizavu</title>"), std::string::npos);
    // Each search starts where the previous entry was found. A file listed before one it follows
    // in the page is then not found, which fails the order check.
    size_t at = 0;
    for (const char* address : {"CSS/JQUERY-UI.CSS", "CSS/JQUERY-STYLE.CSS", "CSS/STYLE.CSS",
                                "CSS/MENU.CSS", "JS/JQUERY-1.9.1.JS", "JS/JQUERY-UI.JS",
                                "JS/HTMLDRIVER.JS", "JS/SLIDER.JS", "startPage();", "<body>"}) {
        SCOPED_TRACE(address);
        const size_t next = page.find(address, at);
        ASSERT_NE(next, std::string::npos) << "missing or out of order";
        at = next;
    }
}

// Classes the builders write into generated HTML, and those of the page document and templates
// that the builders and the page script name, by the style sheet that defines them.
struct SheetClasses {
    const char* sheet;
    std::vector<const char*> classes;
};

const SheetClasses kClasses[] = {
    {"STYLE.CSS",
     {"flatButtonG",        "flatButtonR",       "flatButtonDisable",  "driveSelected",
      "driveUnselected",    "text_overflow",     "selectDrive",        "titleMain",
      "headerButton",       "headerImage",       "headerTitle",        "contentsElement",
      "contentsElementPR",  "titleSub",          "textWhiteGrayDesc",  "menuBackEulaLayer",
      "enableAgreeTable",   "cultureTop",        "genButtonBack",      "okCultureLayer",
      "messageLayer",       "messageText1",      "messageText2",       "messageText3",
      "errorImg",           "errorText1",        "errorText2",         "messageButtonLayer",
      "messageSmallLayer",  "messageSmallText1", "tableModel",         "tableCurrentFW",
      "targetDrivesScroll", "buttonTabs",        "buttonTabsSelected", "downloadProgressLayer",
      "footLayer",          "deviceBackLayer",   "devicesLayer",       "cancelLayer",
      "infoLayer",          "headerLayer",       "titleLayer",         "buttonsLayer",
      "versionLayer",       "eulaLayer",         "rebootMessageLayer", "footerLayer",
      "cultureLayer",       "homeLayer",         "contentsLayer"}},
    {"MENU.CSS", {"menuWrap", "menu", "lastMenu", "clear10"}},
};

// Comments are stripped first, so a class named only in a comment does not count as defined.
TEST(PageResources, StyleSheetsDefineEveryClassTheBuildersWrite) {
    for (const auto& s : kClasses) {
        const std::string css = WithoutComments(NamedResource("CSS", s.sheet), "/*", "*/");
        for (const char* name : s.classes) {
            SCOPED_TRACE(std::string(s.sheet) + " " + name);
            EXPECT_TRUE(DefinesClass(css, name));
        }
    }
}

// Called by the host by name, by the generated HTML and by the templates.
const char* const kPageFunctions[] = {
    "toggleBox",
    "toggleBox2",
    "showProgressBar",
    "HideAllLayers",
    "SetTargetDrivesScroll",
    "SwitchFwUpdateTab",
    "refreshDevices",
    "NavHome",
    "NavAbout",
    "SelectCulture",
    "linkTrovikTerms",
    "hideProgressbar",
    "disableKeydown",
    "startPage",
};

TEST(PageResources, PageScriptDefinesEveryFunctionThePageAndTheHostCall) {
    // Line comments are removed together with their newline before the function names are
    // collected.
    const std::string script = WithoutComments(NamedResource("JS", "HTMLDRIVER.JS"), "//", "\n");
    std::set<std::string> defined;
    // Only declarations of the form "function name(" are collected; a function assigned to a
    // variable is not.
    const std::regex function("function ([A-Za-z0-9_]+)\\s*\\(");
    for (std::sregex_iterator it(script.begin(), script.end(), function), end; it != end; ++it)
        defined.insert((*it)[1]);
    for (const char* name : kPageFunctions) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(defined.count(name));
    }
    // Whatever a template calls in the page must be there too.
    const std::regex call("(?:javascript:|on[a-z]+=\")([A-Za-z0-9_]+)\\(");
    for (const auto& t : kTemplates) {
        const std::string text = Template(t.id);
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            SCOPED_TRACE(testing::Message() << t.id << ": " << (*it)[1]);
            EXPECT_TRUE(defined.count((*it)[1]));
        }
    }
}

} // namespace
