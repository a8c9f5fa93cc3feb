// The page starts the program's interface by itself: it leaves the window's title alone, asks for
// an 800 x 600 window centred on the desktop and for a scan, and the scan shows its message for
// at least four seconds before the drives are listed with the first supported one selected.
#include "ProgramPage.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "win/window.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

using qzutest::EngineDrive;
using qzutest::PageDriver;

// A foreign drive first: the first drive the program supports is the second.
nlohmann::json ForeignDriveFirst() {
    nlohmann::json foreign = EngineDrive("Fabrikam FX1 1TB", "FB00000042", "FX1.04", 0);
    foreign["supported"] = false;
    foreign["security"] = false;
    return pagetest::MachineWith(nlohmann::json::array(
        {foreign, EngineDrive("Qelvari QX500 512GB", "QX5B19000456", "R0200000", 1),
         EngineDrive("Qelvari QX500 256GB", "QX5A19000123", "R0100000", 2)}));
}

// Records, with the page's own clock, each change of the message box: [time, shown, scanning].
constexpr const char* kWatchMessages = R"js(
  window.messageChanges = [];
  new MutationObserver(function () {
    var box = document.getElementById('MessageLayer');
    messageChanges.push([performance.now(), box.style.visibility == 'visible',
                         box.textContent.indexOf('Scanning devices') >= 0]);
  }).observe(document.getElementById('MessageLayer'),
             {attributes: true, childList: true, subtree: true});
  0)js";

// How long the scanning message stood, from the records above (-1 when it never showed).
constexpr const char* kScanningShownMs = R"js((function () {
  var from = -1;
  for (var i = 0; i < messageChanges.length; i++) {
    var c = messageChanges[i];
    if (from < 0 && c[1] && c[2])
      from = c[0];
    else if (from >= 0 && !c[1])
      return c[0] - from;
  }
  return -1;
})())js";

TEST(PageStart, TheScanListsTheDrivesWithTheFirstSupportedOneSelected) {
    qzutest::ProgramWindow window(ForeignDriveFirst());
    auto opened = std::chrono::steady_clock::now();
    window.Run([&](PageDriver& page) {
        EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::seconds(4))
            << "the first scan's message stands four seconds";
        EXPECT_EQ(window.scansDone.load(), 1) << "the page asked for one scan";

        win::RECT desktop{}, frame{};
        std::string title;
        page.OnWindowThread([&] {
            win::GetWindowRect(win::GetDesktopWindow(), &desktop);
            win::GetWindowRect(t_GuiMainWnd->m_hWnd, &frame);
            title = win::GetWindowTextA(t_GuiMainWnd->m_hWnd);
        });
        EXPECT_EQ(title, "Qelvari ZOD Urizavu - " QZU_PRODUCT_VERSION)
            << "the page's SetTitle(\"\") changes nothing";
        EXPECT_EQ(frame.right - frame.left, 800);
        EXPECT_EQ(frame.bottom - frame.top, 600);
        EXPECT_EQ(frame.left, (desktop.left + desktop.right - 800) / 2);
        EXPECT_EQ(frame.top, (desktop.top + desktop.bottom - 600) / 2);
        EXPECT_EQ(page.Value("innerWidth + 'x' + innerHeight"), "\"800x600\"");

        EXPECT_EQ(page.Text(".selectDrive"), "Select Drive:");
        EXPECT_EQ(page.Text(".driveSelected"), "Qelvari QX500 512GB");
        EXPECT_EQ(g_UpdaterInfo.m_iDeviceSelected, 1);
        EXPECT_EQ(page.Value("Array.prototype.map.call(document.querySelectorAll("
                             "'#DevicesLayer a.driveUnselected'), function (a) {"
                             " return a.textContent.trim() + ' ' + a.getAttribute('href'); })"),
                  nlohmann::json::array({"Qelvari QX500 256GB "
                                         "javascript:external.DeviceSelected(2);"})
                      .dump())
            << "the foreign drive is not listed";
        EXPECT_TRUE(page.Visible(".deviceBackLayer")) << "the first content shows the panel";
        EXPECT_TRUE(page.Visible("#ContentsLayer"));
        EXPECT_FALSE(page.Visible("#MessageLayer"));
        EXPECT_EQ(page.Text("#FooterLayer"), "Qelvari QX500 512GB");
        EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});

        // The refresh picture and its other states are the program's own pictures.
        page.Value("window.refreshPictures = ['normal', 'hover', 'disable'].map(function (s) {"
                   " var i = new Image(); i.src = '../IMG/refresh_' + s + '.png'; return i; }); 0");
        EXPECT_TRUE(page.WaitFor([&] {
            return qzutest::PageValue(t_GuiMainWnd->m_hWndHost,
                                      "refreshPictures.map(function (i) {"
                                      " return i.complete && i.naturalWidth; }).join()") ==
                   "\"24,24,24\"";
        })) << page.Value("refreshPictures.map(function (i) { return i.naturalWidth; })");

        // The refresh picture scans again behind the scanning message.
        page.Value(kWatchMessages);
        page.Value("document.querySelector('#RefreshButton').click(); 0");
        EXPECT_TRUE(page.WaitFor(
            [&] { return window.scansDone == 2 && t_GuiMainWnd->m_Progress_Info == 5; }));
        EXPECT_GE(std::stod(page.Value(kScanningShownMs)), 4000.0) << page.Value("messageChanges");
        EXPECT_FALSE(page.Visible("#MessageLayer"));
        EXPECT_EQ(page.Text(".driveSelected"), "Qelvari QX500 512GB") << "the selection stays";
    });
}

} // namespace
