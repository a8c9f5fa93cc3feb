// The drive panel with all 26 drives a machine can list: rows of one height, the list scrolls
// up and down only, its title stays, a name too long ends in an ellipsis with the whole name as
// its tooltip, and the last drive can be chosen.
#include "ProgramPage.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"

#include <gtest/gtest.h>

namespace {

using qzutest::EngineDrive;
using qzutest::PageDriver;

constexpr const char* kLongModel = "Qelvari QX500 Enterprise Edition 3840 GB"; // 40 characters

// [row heights that are not 36, names with a tooltip]
constexpr const char* kRows = R"js((function () {
  var rows = document.querySelectorAll('#DevicesLayer .driveSelected, #DevicesLayer .driveUnselected');
  return [rows.length,
          Array.prototype.filter.call(rows, function (r) { return r.offsetHeight != 36; }).length,
          Array.prototype.filter.call(document.querySelectorAll('#DevicesLayer .text_overflow'),
              function (n) { return n.title; }).map(function (n) { return n.title; })];
})())js";

// The list scrolls up and down, its title row stays at its top, and the selected row is in view.
constexpr const char* kScrolledToTheEnd = R"js((function (list) {
  list.scrollTop = list.scrollHeight;
  var box = list.getBoundingClientRect();
  var title = list.querySelector('.selectDrive').getBoundingClientRect();
  var selected = list.querySelector('.driveSelected').getBoundingClientRect();
  return [list.scrollHeight > list.clientHeight, list.scrollWidth <= list.clientWidth,
          title.top == box.top, selected.top >= title.bottom && selected.bottom <= box.bottom];
})(document.getElementById('DevicesLayer')))js";

TEST(DrivePanel, TwentySixDrivesStayReadable) {
    nlohmann::json drives = nlohmann::json::array();
    for (int i = 0; i < 25; ++i)
        drives.push_back(EngineDrive(i % 2 ? "Qelvari QX500 512GB" : "Qelvari QX500 256GB",
                                     "QX5S" + std::to_string(1000 + i), "R0100000", i));
    drives.push_back(EngineDrive(kLongModel, "QX5E0001", "R0100000", 25));
    qzutest::ReleaseFiles release = qzutest::DemoRelease();
    release.profile += std::string("\r\n\"") + kLongModel +
                       "\",\"R0100000\",\"R0200000\",\"R0200000.flu\",\"q.exe\",\"\",\"S\","
                       "\"QELVARI\"\r\n";
    qzutest::ProgramWindow window(pagetest::MachineWith(drives), release);
    window.Run([&](PageDriver& page) {
        EXPECT_EQ(page.Value(kRows),
                  nlohmann::json::array({26, 0, nlohmann::json::array({kLongModel})}).dump())
            << "26 rows of 36 pixels; only the long name is cut, and named in full";
        EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});

        page.Value("document.getElementById('DevicesLayer').scrollTop = 1e6; 0");
        ASSERT_TRUE(page.Click("a.driveUnselected[href*='DeviceSelected(25)']"));
        EXPECT_EQ(g_UpdaterInfo.m_iDeviceSelected, 25);
        EXPECT_EQ(page.Text(".driveSelected"), kLongModel);
        EXPECT_EQ(page.Value(kScrolledToTheEnd), "[true,true,true,true]");
        EXPECT_EQ(page.Value(kRows),
                  nlohmann::json::array({26, 0, nlohmann::json::array({kLongModel})}).dump())
            << "the selected row keeps its height, and the tooltip";
        EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});
        EXPECT_TRUE(page.Screenshot("en-drives-26"));
    });
}

} // namespace
