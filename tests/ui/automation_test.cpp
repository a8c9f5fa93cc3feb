// A WebDriver session drives the program's window: the test starts the session, and the driver
// starts this same test program as the browser it drives.
#include "GuiFixture.h"
#include "win/browser.h"

#include <cstdlib>
#include <unistd.h>

namespace {

using guitest::GuiWindow;

void SessionClosedTheView() {
    win::PostQuitMessage(0);
}

TEST_F(GuiWindow, AutomationSessionDrivesTheWindow) {
    if (std::getenv("QZU_AUTOMATION_HOST")) {
        // The program the driver started: its view belongs to the session.
        ASSERT_TRUE(win::SetBrowserAutomation(
            {true, "test_ui", QZU_PRODUCT_VERSION, &SessionClosedTheView}));
        EXPECT_EQ(gui->DoModal(nullptr), 0) << "the session's close ends the program";
        return;
    }
    if (::access("/usr/bin/WebKitWebDriver", X_OK) != 0)
        GTEST_SKIP() << "WebKitWebDriver is not installed (scripts/install-deps)";
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    auto run = qzutest::RunProcess({"/usr/bin/python3", QZU_TEST_DATA "/ui/automation.py", self,
                                    "--gtest_filter=GuiWindow.AutomationSessionDrivesTheWindow"},
                                   {"QZU_AUTOMATION_HOST=1"}, 120);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("styled: styled by the sheet"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("contents: about 3"), std::string::npos)
        << "a click reached the host, which rewrote the page";
}

} // namespace
