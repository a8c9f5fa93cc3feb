// The restart message's "Reboot" on a machine that refuses the restart: the refusal is shown on
// page 1 and the window stays.
#include "UpdateDialogue.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"

namespace {

TEST(UpdateRestart, RefusedRestartShowsItsMessageOnPageOne) {
    nlohmann::json profile = qzutest::DemoMachineProfile();
    profile["shutdown"] = {{"refuse", true}};
    qzutest::ProgramWindow window(profile);
    window.Run([&](qzutest::PageDriver& page) {
        // The restart message a prepared boot-time update shows.
        page.OnWindowThread([] {
            g_UpdaterInfo.m_Message_Type = MSG_RESTART_PREPARED;
            t_GuiMainWnd->ShowMainWin(5);
        });
        ASSERT_TRUE(page.WaitForText("needs to reboot your computer"));
        ASSERT_TRUE(updatetest::Press(page, "a.flatButtonG[href*='ConfirmReboot']"));
        ASSERT_TRUE(page.WaitForText("The firmware update did not complete successfully."));
        page.Screenshot("update-restart-refused");
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_RESTART_REFUSED);
        EXPECT_EQ(t_GuiMainWnd->m_Progress_Info, 1);
        EXPECT_NE(t_GuiMainWnd->m_hWnd.load(), nullptr) << "the window stays";
    });
    auto requests = window.machine.Events("exit_windows");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["request"], "restart");
    EXPECT_EQ(requests[0]["accepted"], false);
}

} // namespace
