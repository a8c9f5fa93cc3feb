// Every message box as the page shows it: its size, the parts that show, its picture and
// buttons, centred over the dimmed page; its buttons close it, and in the clean-up start closing
// it ends the program.
#include "ProgramPage.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"

#include <gtest/gtest.h>

namespace {

using qzutest::PageDriver;

// What the box shows: [box class, shown parts, pictures, buttons as "class caption"].
constexpr const char* kBox = R"js((function () {
  var card = document.querySelector('#MessageLayer .messageCard');
  function shown(e) { return e.offsetHeight > 0 && getComputedStyle(e).visibility == 'visible'; }
  function list(selector, f) {
    return Array.prototype.filter.call(card.querySelectorAll(selector), shown).map(f);
  }
  return [card.className.replace('messageCard', '').trim(),
          list(':scope > div', function (e) { return e.className; }),
          list('img', function (i) { return i.getAttribute('src') + ' ' + i.naturalWidth; }),
          list('a', function (a) { return a.className + ' ' + a.innerText.trim(); })];
})())js";

// The box lies centred over the whole window, which it dims.
constexpr const char* kCentredOverThePage = R"js((function () {
  var layer = document.getElementById('MessageLayer').getBoundingClientRect();
  var card = document.querySelector('#MessageLayer .messageCard').getBoundingClientRect();
  return layer.left == 0 && layer.top == 0 && layer.width == innerWidth &&
         layer.height == innerHeight &&
         Math.abs(card.left + card.width / 2 - innerWidth / 2) <= 1 &&
         Math.abs(card.top + card.height / 2 - innerHeight / 2) <= 1 &&
         getComputedStyle(document.getElementById('MessageLayer')).backgroundColor ==
             'rgba(0, 0, 0, 0.4)';
})())js";

TEST(MessageBoxes, EachLayoutAsShown) {
    qzutest::ProgramWindow window; // loads the texts
    const CultureText& t = g_UpdaterInfo.m_culture;
    const nlohmann::json none = nlohmann::json::array();
    const nlohmann::json texts = {"messageText1", "messageText2", "messageButtonLayer"};
    const nlohmann::json failure = {"errorText1", "errorText2", "messageButtonLayer"};
    const nlohmann::json ok = {"flatButtonG OK"};
    const nlohmann::json loader = {"IMG/loader.gif 24"};
    const nlohmann::json alarm = {"IMG/alarm.png 24"};
    struct Case {
        int number;
        int page;
        const char* box;
        nlohmann::json parts, pictures, buttons;
        std::string text; ///< a text the box shows
    } cases[] = {
        {1, 5, "messageLayer", {"errorText1"}, loader, none, t.m_strPleaseWait},
        {2, 5, "messageSmallLayer", {"messageSmallText1"}, loader, none, t.m_strScanningDevices},
        {5,
         5,
         "messageLayer",
         texts,
         none,
         {"flatButtonG No", "flatButtonG Yes"},
         t.m_strDataLossWarning},
        {10,
         5,
         "messageLayer",
         texts,
         none,
         {"flatButtonR Cancel", "flatButtonG Reboot"},
         t.m_strProceedQuestion},
        {16, 5, "messageLayer", texts, none, ok, t.m_strAppTitle},
        {18, 5, "messageLayer", texts, alarm, ok, t.m_strFirmwareUpdate},
        {36, 5, "messageLayer", failure, alarm, ok, t.m_strServerInfoFailed},
        {37, 5, "messageLayer", failure, alarm, ok, t.m_strNotSupportedOs},
        {38, 5, "messageLayer", failure, alarm, ok, t.m_strCannotUpgradeOnSystem},
        {39, 5, "messageLayer", failure, alarm, ok, t.m_strRebootFailed},
        {21, 5, "messageLayer", texts, none, ok, t.m_strUpgradeIncomplete},
        {0, 1, "messageLayer", texts, none, ok, t.m_strUpgradeIncomplete},
    };
    int result = window.Run([&](PageDriver& page) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.number);
            pagetest::DrawPage(c.page, c.number);
            ASSERT_TRUE(page.Visible("#MessageLayer"));
            EXPECT_EQ(page.Value(kBox),
                      nlohmann::json::array({c.box, c.parts, c.pictures, c.buttons}).dump());
            EXPECT_NE(
                pagetest::TextOf(page, "#MessageLayer").find(pagetest::PlainText(page, c.text)),
                std::string::npos);
            EXPECT_EQ(page.Value(kCentredOverThePage), "true");
            EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});
        }
        EXPECT_EQ(page.Text(".titleMain"), "ZOD Urizavu") << "the plain page's title";

        // A close button only hides the box; "Yes" of the warning goes on to the update page.
        pagetest::DrawPage(5, 36);
        page.Value("document.querySelector('#MessageLayer a').click(); 0");
        EXPECT_FALSE(page.Visible("#MessageLayer"));
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, 36);
        pagetest::DrawPage(5, 5);
        ASSERT_TRUE(page.Click("#MessageLayer a[href*='NavFirmwareUpdate']"));
        EXPECT_FALSE(page.Visible("#MessageLayer"));
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, 0);
        EXPECT_EQ(t_GuiMainWnd->m_Progress_Info, 5);

        // In the clean-up start the page has no drive list and no menu, and closing the
        // message ends the program.
        g_UpdaterInfo.launch_type = LAUNCH_CLEANUP;
        pagetest::DrawPage(1, 37);
        EXPECT_FALSE(page.Visible("#DevicesLayer"));
        EXPECT_FALSE(page.Visible("#MenuLayer"));
        page.Value("document.querySelector('#MessageLayer a').click(); 0");
        EXPECT_TRUE(page.WaitFor([] { return t_GuiMainWnd->m_hWnd == nullptr; }));
    });
    EXPECT_EQ(result, -1) << "closed, not quit";
}

} // namespace
