// While a download runs (page 14): the progress bar of the message box follows the worker's
// reports (past 100 it goes away), the page's toggleBox hides bars with their box, and the page
// keeps still: no about or language page, no close.
#include "ProgramPage.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "win/messages.h"
#include "win/window.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using qzutest::PageDriver;

constexpr int kDownloadBar = 300; // the operation group of the firmware download

// How much of its track the bar fills.
constexpr const char* kFilled =
    "document.getElementById('FwDownloadSoFar').getBoundingClientRect().width /"
    " document.querySelector('#FwDownloadProgressLayer .progressTrack')"
    ".getBoundingClientRect().width";

TEST(DownloadRunning, ProgressBarFollowsTheWorkerAndThePageHoldsStill) {
    qzutest::ProgramWindow window;
    int result = window.Run([&](PageDriver& page) {
        pagetest::DrawPage(14, 2);
        ASSERT_TRUE(page.Visible("#MessageLayer"));
        EXPECT_FALSE(page.Visible("#FwDownloadProgressLayer")) << "no bar before a report";

        struct Case {
            int percent;
            bool shown;
            double filled;
        } cases[] = {{37, true, 0.37}, {100, true, 1.0}, {101, false, 1.0}, {5, true, 0.05}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.percent);
            t_GuiMainWnd->ReportProgress(c.percent, kDownloadBar);
            EXPECT_EQ(page.Visible("#FwDownloadProgressLayer"), c.shown);
            EXPECT_TRUE(page.Visible("#MessageLayer"));
            EXPECT_EQ(page.Text("#FwDownloadPercent"), std::to_string(c.percent) + "%");
            if (c.shown) { // the fill moves smoothly: its end is awaited
                EXPECT_TRUE(page.WaitFor(
                    [&] {
                        auto v = nlohmann::json::parse(
                            qzutest::PageValue(t_GuiMainWnd->m_hWndHost, kFilled), nullptr, false);
                        return v.is_number() && std::abs(v.get<double>() - c.filled) < 0.01;
                    },
                    5))
                    << page.Value(kFilled);
            }
        }

        // Hiding a box hides the bars in it; showing it again does not bring them back.
        struct Toggle {
            const char* script;
            bool box;
        } toggles[] = {{"toggleBox('MessageLayer', 0)", false},
                       {"toggleBox('MessageLayer', '1')", true},
                       {"toggleBox('MessageLayer', '0')", false},
                       {"toggleBox('MessageLayer', 1); toggleBox('NoSuchLayer', 0)", true}};
        for (const Toggle& t : toggles) {
            SCOPED_TRACE(t.script);
            page.Value(std::string(t.script) + "; 0");
            EXPECT_EQ(page.Visible("#MessageLayer"), t.box);
            EXPECT_FALSE(page.Visible("#FwDownloadProgressLayer"));
        }

        // The menu's about item, the language page and a close from the window manager are
        // refused while the download runs.
        ASSERT_TRUE(page.Click(".lastMenu a"));
        page.Run("external.NavCulture()");
        EXPECT_EQ(t_GuiMainWnd->m_Progress_Info, 14);
        EXPECT_EQ(page.Text("#HeaderTitle"), "Firmware Update");
        EXPECT_FALSE(page.Visible("#CultureLayer"));
        win::HWND hwnd = t_GuiMainWnd->m_hWnd;
        page.OnWindowThread([&] { win::SendMessageA(hwnd, win::WM_CLOSE, 0, 0); });
        page.OnWindowThread([] {}); // the loop has taken the close it posted
        EXPECT_EQ(t_GuiMainWnd->m_hWnd, hwnd);

        pagetest::DrawPage(5);
        win::SendMessageA(hwnd, win::WM_CLOSE, 0, 0);
        EXPECT_TRUE(page.WaitFor([] { return t_GuiMainWnd->m_hWnd == nullptr; }))
            << "on another page the same close ends the window";
    });
    EXPECT_EQ(result, -1);
}

} // namespace
