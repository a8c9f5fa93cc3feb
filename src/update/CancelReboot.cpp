// The cancel of a prepared restart: the boot-time preparation undone on a worker thread, with
// the page waiting, then the home page.
#include "update/FirmwareUpdate.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "update/BootActions.h"
#include "util/DebugTrace.h"
#include "win/messages.h"

namespace {

constexpr const char* kModule = "FirmwareUpdate";
constexpr int kHomePage = 5;

// Redraws `page` unless the program ends.
void Draw(int page) {
    if (BootActionMayDraw() && t_GuiMainWnd)
        t_GuiMainWnd->ShowMainWin(page);
}

// The cursor is the window thread's: asked of the window, whose end releases the wait.
void WaitCursor(bool wait) {
    if (BootActionMayDraw() && t_GuiMainWnd)
        win::SendMessageA(t_GuiMainWnd->m_hWnd, WM_SET_WAIT_CURSOR, wait ? 1 : 0, 0);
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
    // Scans wait until the undo is over: one would draw the home page over the wait.
    Engine& engine = g_UpdaterInfo.m_engine;
    if (!engine.BeginUpdate()) {
        EndBootAction();
        return 0;
    }
    WaitCursor(true);
    DebugTrace("current g_UpdaterInfo.m_Message_Type: %d\n", g_UpdaterInfo.m_Message_Type.load());
    g_UpdaterInfo.m_Message_Type = MSG_PLEASE_WAIT_CANCEL;
    if (t_GuiMainWnd)
        Draw(t_GuiMainWnd->m_Progress_Info);
    // The preparation, the only other writer of the drive's entry, cannot run meanwhile.
    self->bootEntry.DeleteBootEntry(self->bootEntry);
    WaitCursor(false);
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
    Draw(kHomePage);
    engine.EndUpdate();
    EndBootAction();
    return 0;
}
