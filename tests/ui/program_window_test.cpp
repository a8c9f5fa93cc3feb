// The program's own page on the demo machine: the first scan selects the updatable drive, and a
// click on another drive shows that drive's verdict.
#include "support/ProgramWindow.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramWindow, DemoDrivesShowTheirVerdicts) {
    qzutest::ProgramWindow window;
    window.Run([](qzutest::PageDriver& page) {
        EXPECT_EQ(page.Text(".driveSelected"), "Qelvari QX500 256GB");
        EXPECT_TRUE(page.WaitForText("A new firmware version R0200000 is available"));
        EXPECT_TRUE(page.Click("a.driveUnselected[href*='DeviceSelected(1)']"));
        EXPECT_TRUE(page.WaitFor([&] {
            return page.Text(".driveSelected") == "Qelvari QX500 512GB";
        })) << page.Text(".driveSelected");
        EXPECT_EQ(page.Value("document.body.innerText.indexOf('A new firmware version') < 0"),
                  "true");
    });
}

} // namespace
