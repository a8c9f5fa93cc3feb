// Drive texts with markup in them show as text on every part of the page and run nothing.
#include "ProgramPage.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"

#include <gtest/gtest.h>

namespace {

using qzutest::EngineDrive;
using qzutest::PageDriver;

// Models that would run script or add elements if they were taken as markup.
const char* const kModels[] = {
    "<script>window.ran=1</script>",
    "<img src=x onerror=window.ran=2>",
    "A&B &amp; <b>bold</b> &lt;",
};

// Elements that only a model taken as markup would add.
constexpr const char* kForeignElements =
    "document.querySelectorAll('#DevicesLayer script, #ContentsLayer script, #FooterLayer *,"
    " img[src=x], #DevicesLayer b, #ContentsLayer b').length";

TEST(DriveTextOnThePage, ModelsShowAsTextAndRunNothing) {
    nlohmann::json drives = nlohmann::json::array();
    std::string profile = "[QelUpdater Update Profile]\r\n";
    for (int i = 0; i < 3; ++i) {
        drives.push_back(
            EngineDrive(kModels[i], "S<i>" + std::to_string(i) + "</i>&", "R0100000", i));
        profile += std::string("\"") + kModels[i] +
                   "\",\"R0100000\",\"R0200000\",\"R0200000.flu\",\"q.exe\",\"\",\"S\","
                   "\"QELVARI\"\r\n";
    }
    qzutest::ReleaseFiles release = qzutest::DemoRelease();
    release.profile = profile;
    qzutest::ProgramWindow window(pagetest::MachineWith(drives), release);
    window.Run([&](PageDriver& page) {
        nlohmann::json names = nlohmann::json::array();
        for (const char* model : kModels)
            names.push_back(model);
        for (int i = 2; i >= 0; --i) {
            SCOPED_TRACE(kModels[i]);
            page.Run("external.DeviceSelected(" + std::to_string(i) + ")");
            EXPECT_EQ(page.Value("Array.prototype.map.call(document.querySelectorAll("
                                 "'#DevicesLayer .text_overflow'), function (e) {"
                                 " return e.textContent.trim(); })"),
                      names.dump());
            EXPECT_EQ(page.Text(".driveSelected"), kModels[i]);
            EXPECT_EQ(page.Value("Array.prototype.filter.call(document.querySelectorAll("
                                 "'.summaryTable tr'), function (r) { return r.offsetHeight; })"
                                 ".slice(0, 2).map(function (r) {"
                                 " return r.cells[1].textContent; })"),
                      nlohmann::json::array({kModels[i], drives[i]["serial"]}).dump());
            EXPECT_EQ(page.Text("#FooterLayer"), kModels[i]);
            EXPECT_EQ(page.Value(kForeignElements), "0");
        }
        // A picture's failed load would have run its handler by now.
        page.WaitFor([] { return false; }, 1);
        EXPECT_EQ(page.Value("typeof window.ran"), "\"undefined\"");
    });
}

} // namespace
