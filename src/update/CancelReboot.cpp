// The cancel of a prepared restart: the boot-time preparation undone on a worker thread, with
// the page waiting, then the home page.
#include "update/FirmwareUpdate.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "update/BootActions.h"
#include "util/DebugTrace.h"
#include "win/dialogs.h"

namespace {

constexpr const char* kModule = "FirmwareUpdate";
constexpr int kHomePage = 5;

// Redraws `page` unless the program ends.
void Draw(int page) {
    if (BootActionMayDraw() && t_GuiMainWnd)
        t_GuiMainWnd->ShowMainWin(page);
}

} // namespace

void FirmwareUpdate::CancelReboot() {
    if (m_hCancelRebootThread) {
        win::DWORD answer = win::WaitForSingleObject(m_hCancelRebootThread, 0);
        if (answer == win::WAIT_TIMEOUT) {
            DebugTrace("%s--CancelReboot: The thread is still running\n", kModule);
            return;
        }
        if (answer == win::WAIT_OBJECT_0)
            DebugTrace("%s--CancelReboot: The thread has finished\n", kModule);
        else
            DebugTrace("%s--CancelReboot: Unknown error (shouldn't happen)\n", kModule);
        win::CloseHandle(m_hCancelRebootThread);
        m_hCancelRebootThread = nullptr;
    }
    win::DWORD id = 0;
    m_hCancelRebootThread = StartBootAction(&FirmwareUpdate::CancelRebootThread, this, &id);
    DebugTrace("%s--runGetCapabilityScanThread: THREAD: %d\n", kModule, static_cast<int>(id));
}

win::DWORD FirmwareUpdate::CancelRebootThread(void* update) {
    auto* self = static_cast<FirmwareUpdate*>(update);
    win::SetCursor(win::LoadCursorA(nullptr, win::IDC_WAIT));
    DebugTrace("current g_UpdaterInfo.m_Message_Type: %d\n", g_UpdaterInfo.m_Message_Type.load());
    g_UpdaterInfo.m_Message_Type = MSG_PLEASE_WAIT_CANCEL;
    if (t_GuiMainWnd)
        Draw(t_GuiMainWnd->m_Progress_Info);
    // The preparation, the only other writer of the drive's entry, cannot run meanwhile.
    self->bootEntry.DeleteBootEntry(self->bootEntry);
    win::SetCursor(win::LoadCursorA(nullptr, win::IDC_ARROW));
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
    Draw(kHomePage);
    EndBootAction();
    return 0;
}
