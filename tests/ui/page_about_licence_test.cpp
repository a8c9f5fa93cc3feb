// The about page (from the "Options" menu, back to the drives with the header's back link) and
// the licence page (accepting scans again, cancelling ends the program).
#include "ProgramPage.h"

#include "core/Constants.h"
#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "win/window.h"

#include <gtest/gtest.h>

namespace {

using qzutest::PageDriver;

// The address of the first "shellexecute" of the machine's event log that names `prefix`.
std::string Opened(const qzutest::TestMachine& machine, const std::string& prefix) {
    // Events are read in log order, so the first open that starts with `prefix` wins;
    // `rfind(prefix, 0) == 0` is the starts-with test.
    for (auto& e : machine.Events())
        if (e["kind"] == "shellexecute" && e["file"].get<std::string>().rfind(prefix, 0) == 0)
            return e["file"];
    // An empty string when no open matched, so the caller's `EXPECT_EQ` fails with a readable
    // value instead of throwing.
    return "";
}

// The text of the document frame `selector` shows ("" while none is there).
std::string FrameText(PageDriver& page, const std::string& selector) {
    // The selector is written through `nlohmann::json` `dump` so that any quotes in it become a
    // valid JavaScript string literal; `f &&` and `d.body` make a missing frame or an unloaded
    // document give an empty string.
    std::string script = "(function (f) { var d = f && f.contentDocument;"
                         " return d && d.body ? d.body.innerText : ''; })"
                         "(document.querySelector(" +
                         nlohmann::json(selector).dump() + "))";
    std::string text;
    // `PageValue` gives back JSON text, so an empty body arrives as two quote characters; `size()
    // > 2` waits until the frame has some text. The wait's result is not checked: on a timeout the
    // last text is returned and the caller's `find` fails.
    page.WaitFor([&] {
        text = qzutest::PageValue(t_GuiMainWnd->m_hWndHost, script);
        return text.size() > 2;
    });
    return text;
}

TEST(AboutPage, OpensFromTheMenuAndGoesBack) {
    qzutest::ProgramWindow window;
    const CultureText& t = g_UpdaterInfo.m_culture;
    window.Run([&](PageDriver& page) {
        // `ASSERT` rather than `EXPECT`, because every later step needs the about page this click
        // opens.
        ASSERT_TRUE(page.Click(".lastMenu a"));
        EXPECT_EQ(t_GuiMainWnd->m_Progress_Info, 3);
        EXPECT_EQ(page.Text("#HeaderTitle"), "About");
        EXPECT_NE(
            page.Value("document.querySelector('#HeaderImage img').src.indexOf('IMG/about.png')"),
            "-1");
        // Compared with the JSON dump of the culture string, since `Value` returns JSON text with
        // quotes.
        EXPECT_EQ(page.Value("document.getElementById('goBackHome').title"),
                  nlohmann::json(t.m_strGoBackToMain).dump());
        EXPECT_FALSE(page.Visible("#DevicesLayer .selectDrive")) << "no drive panel on this page";
        EXPECT_FALSE(page.Visible(".deviceBackLayer"));
        // A left edge of 0 shows that no drive panel takes space beside the content.
        EXPECT_EQ(page.Value("document.getElementById('ContentsLayer').getBoundingClientRect()"
                             ".left"),
                  "0")
            << "the page takes the whole width";
        EXPECT_EQ(page.Value("Array.prototype.map.call(document.querySelectorAll("
                             "'#ContentsLayer .titleSub'), function (e) {"
                             " return e.innerText.trim(); })"),
                  nlohmann::json::array(
                      {"Application Information", "Legal Disclaimers", "Third Party Notices"})
                      .dump());
        std::string version = std::string("Version: ") + QZU_PRODUCT_VERSION;
        // Against any server but `kVendorServer` the page adds " TEST, " and the main URL, so the
        // expected line is built the same way.
        if (g_UpdaterInfo.m_strMainUrl != kVendorServer)
            version += " TEST, " + g_UpdaterInfo.m_strMainUrl;
        EXPECT_EQ(page.Text(".aboutVersion"), version);
        EXPECT_NE(FrameText(page, ".noticeFrame").find("open-source components"),
                  std::string::npos);
        EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});

        // The licence link and the notices' link open in the browser outside.
        page.Run("document.querySelector('#ContentsLayer a[href*=linkTrovikTerms]').click()");
        EXPECT_EQ(Opened(window.machine, kVendorServer),
                  std::string(kVendorServer) + "EULA/english_Qelvari_EULA.html");
        page.Run("document.querySelector('.noticeFrame').contentDocument.querySelector('a')"
                 ".click()");
        // The longer prefix skips the licence open above, which also starts with `kVendorServer`
        // and would otherwise be found first.
        EXPECT_EQ(Opened(window.machine, std::string(kVendorServer) + "opensource"),
                  std::string(kVendorServer) + "opensource/");

        ASSERT_TRUE(page.Click("#goBackHome"));
        // The back link returns to page 5, where the drive panel and the selected drive show
        // again.
        EXPECT_EQ(t_GuiMainWnd->m_Progress_Info, 5);
        EXPECT_TRUE(page.Visible(".deviceBackLayer"));
        EXPECT_TRUE(page.Visible("#DevicesLayer .driveSelected"));
        EXPECT_EQ(page.Value("document.querySelector('#HeaderButton a')"), "null")
            << "no back link on the home page";

        // A language without documents of its own shows the English notices.
        page.Run("external.NavCulture()");
        // `NavAbout` is then called directly, so the check covers the French title while the
        // notice frame still holds the English text.
        ASSERT_TRUE(pagetest::ChooseLanguage(page, pagetest::kFrench));
        page.Run("NavAbout()");
        EXPECT_EQ(page.Text("#HeaderTitle"), "À propos");
        EXPECT_NE(FrameText(page, ".noticeFrame").find("open-source components"),
                  std::string::npos);
        EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});
    });
}

TEST(LicencePage, AcceptScansAgainAndCancelEndsTheProgram) {
    qzutest::ProgramWindow window;
    int result = window.Run([&](PageDriver& page) {
        // Calls `ShowEula` until page 17 shows with its layer visible. It is kept as a lambda
        // because the licence is opened twice, before and after an accept.
        auto licenceShown = [&] {
            return pagetest::RunUntil(page, "external.ShowEula()", [] {
                return t_GuiMainWnd->m_Progress_Info == 17 &&
                       qzutest::PageValue(t_GuiMainWnd->m_hWndHost,
                                          "document.getElementById('EulaLayer').style."
                                          "visibility") == "\"visible\"";
            });
        };
        ASSERT_TRUE(licenceShown());
        EXPECT_NE(FrameText(page, ".eulaFrame").find("Licence Agreement"), std::string::npos);
        EXPECT_EQ(page.Value("Array.prototype.map.call(document.querySelectorAll("
                             "'.enableAgreeTable a'), function (a) {"
                             " return a.className + ' ' + a.innerText.trim(); })"),
                  nlohmann::json::array({"flatButtonG Accept", "flatButtonG Cancel"}).dump());
        EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});

        // The first link is Accept, by the order checked above.
        page.Value("document.querySelector('.enableAgreeTable a').click(); 0");
        EXPECT_TRUE(page.WaitFor([&] {
            // Two scans: the one at start and the one the accept starts; page 5 follows when that
            // scan ends.
            return window.scansDone == 2 && t_GuiMainWnd->m_Progress_Info == 5;
        })) << "accepting scans, and the scan's end shows the home page";
        EXPECT_FALSE(page.Visible("#EulaLayer"));
        EXPECT_TRUE(page.Visible("#DevicesLayer .driveSelected"));

        ASSERT_TRUE(licenceShown());
        // Index 1 is Cancel, by the same order; this path ends the window.
        page.Value("document.querySelectorAll('.enableAgreeTable a')[1].click(); 0");
        EXPECT_TRUE(page.WaitFor([] { return t_GuiMainWnd->m_hWnd == nullptr; }))
            << "cancelling closes the window";
    });
    EXPECT_EQ(result, -1) << "a close, not a quit";
}

} // namespace
