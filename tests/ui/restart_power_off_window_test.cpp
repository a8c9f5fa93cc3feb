// Restart and power-off with the program's window up: a refused restart shows its message on
// page 1 and leaves the window; an accepted power-off closes the window as the end of the
// session does, whatever page it shows.
#include "core/UpdaterInfo.h"
#include "support/ProgramWindow.h"
#include "ui/CGuiDriver.h"
#include "update/RestartPowerOff.h"

#include <gtest/gtest.h>

namespace {

nlohmann::json Answering(bool refuse) {
    auto profile = qzutest::DemoMachineProfile();
    profile["shutdown"] = {{"refuse", refuse}};
    return profile;
}

TEST(RestartPowerOffWindow, RefusedRequestsLeaveTheWindowWithTheMessage) {
    qzutest::ProgramWindow window(Answering(true));
    window.Run([&](qzutest::PageDriver& page) {
        int powerOff = -1;
        page.OnWindowThread([&] {
            ProceedReboot();
            powerOff = SystemShutdown();
        });
        EXPECT_EQ(powerOff, 0);
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_RESTART_REFUSED);
        EXPECT_EQ(t_GuiMainWnd->m_Progress_Info, 1);
        EXPECT_TRUE(page.WaitFor([&] { return page.Visible("#MessageLayer"); }));
        EXPECT_TRUE(page.WaitForText("The firmware update did not complete successfully."));
        EXPECT_NE(t_GuiMainWnd->m_hWnd.load(), nullptr);
    });
    std::vector<std::string> requests;
    for (const auto& e : window.machine.Events("exit_windows"))
        requests.push_back(e["request"].get<std::string>() +
                           (e["accepted"] ? " accepted" : " refused"));
    EXPECT_EQ(requests, (std::vector<std::string>{"restart refused", "power off refused"}));
}

TEST(RestartPowerOffWindow, AcceptedPowerOffClosesTheWindow) {
    qzutest::ProgramWindow window(Answering(false));
    int result = window.Run([&](qzutest::PageDriver& page) {
        // The page during a download refuses to close; the end of the session does not ask.
        t_GuiMainWnd->m_Progress_Info = 14;
        int powerOff = -1;
        page.OnWindowThread([&] { powerOff = SystemShutdown(); });
        EXPECT_EQ(powerOff, 1);
        EXPECT_TRUE(page.WaitFor([] { return t_GuiMainWnd->m_hWnd == nullptr; }));
    });
    EXPECT_EQ(result, 0);
    std::vector<std::string> kinds;
    for (const auto& e : window.machine.Events())
        if (e["kind"] == "exit_windows" || e["kind"] == "power_cycle")
            kinds.push_back(e["kind"].get<std::string>() +
                            (e.contains("accepted") && e["accepted"] == true ? " accepted" : ""));
    EXPECT_EQ(kinds, (std::vector<std::string>{"exit_windows accepted", "power_cycle"}));
}

} // namespace
