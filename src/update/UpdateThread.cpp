// The update thread: started by UpdateFirmware, one at a time in the program, and stopped by
// ExitMe.
#include "update/FirmwareUpdate.h"
#include "update/InSystemUpdate.h"

#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "util/DebugTrace.h"
#include "win/debug.h"
#include "win/system.h"
#include "win/threads.h"

#include <mutex>

namespace {

constexpr const char* kModule = "FirmwareUpdate";
// Each progress step leaves the engine this long before the next.
constexpr win::DWORD kProgressPauseMs = 100;

// Lock: g_updateMutex guards g_window, g_running, g_iLastDrive, g_bStopped and the
// m_hUpdateThread and m_iUpdateDrive of every drive (the update thread reads its own drive's
// after its start, which no write follows). Held only to start an update thread or to read, copy
// and change these; never while waiting, calling the engine or the window.
std::mutex g_updateMutex;
UpdateWindowSteps g_window;
const FirmwareUpdate* g_running = nullptr; ///< the drive whose update thread runs
int g_iLastDrive = -1;                     ///< the drive of the last update started
bool g_bStopped = false;                   ///< StopUpdates came

// The window's steps as they are now, unless the updates are stopped.
UpdateWindowSteps WindowSteps() {
    std::lock_guard lock(g_updateMutex);
    return g_bStopped ? UpdateWindowSteps{} : g_window;
}

// Whether the old thread of a drive still runs, tested without waiting; the trace tells it.
bool StillRunning(win::HANDLE thread) {
    win::DWORD answer = thread ? win::WaitForSingleObject(thread, 0) : win::WAIT_FAILED;
    if (answer == win::WAIT_TIMEOUT) {
        win::OutputDebugStringA("The thread is still running\n");
        return true;
    }
    win::OutputDebugStringA(answer == win::WAIT_OBJECT_0 ? "The thread has finished\n"
                                                         : "Unknown error (shouldn't happen)\n");
    return false;
}

} // namespace

void SetUpdateWindowSteps(UpdateWindowSteps steps) {
    std::lock_guard lock(g_updateMutex);
    g_window = std::move(steps);
}

int RunningUpdateDrive() {
    std::lock_guard lock(g_updateMutex);
    return g_running ? g_running->m_iUpdateDrive : -1;
}

int LastUpdateDrive() {
    std::lock_guard lock(g_updateMutex);
    return g_iLastDrive;
}

int UpdateResultMessage(int result) {
    if (result == 6)
        return MSG_PASSWORD_LOCKED;
    if (result > 0)
        return MSG_OLD_REVISION;
    return result == 0 ? MSG_NONE : MSG_UPDATE_FAILED;
}

void StopUpdates() {
    win::HANDLE thread = nullptr;
    {
        std::lock_guard lock(g_updateMutex);
        g_bStopped = true;
        if (g_running)
            thread = g_running->m_hUpdateThread;
    }
    // The handle stays open: only a new update closes it, and none starts any more.
    if (thread && win::WaitForSingleObject(thread, win::INFINITE) == win::WAIT_OBJECT_0)
        DebugTrace("%s--StopUpdates: the update thread has ended\n", kModule);
}

void FirmwareUpdate::UpdateFirmware(const std::string& imagePath) {
    if (!imagePath.empty()) {
        auto lock = LockInventory();
        m_strFirmwarePath = imagePath;
    }
    std::lock_guard lock(g_updateMutex);
    if (StillRunning(m_hUpdateThread))
        return;
    if (m_hUpdateThread)
        win::CloseHandle(m_hUpdateThread);
    m_hUpdateThread = nullptr;
    if (g_bStopped) {
        DebugTrace("%s--UpdateFirmware: the program ends; no update starts\n", kModule);
        return;
    }
    // The engine has one selection and one transfer: a second drive waits for the first.
    if (g_running) {
        DebugTrace("%s--UpdateFirmware: another drive's update is running\n", kModule);
        return;
    }
    // The drive the page shows now; a selection made during the transfer changes nothing here.
    const int drive = g_UpdaterInfo.m_iDeviceSelected;
    if (drive < 0 || drive >= MAX_DEVICES ||
        &g_UpdaterInfo.m_arrDevices[drive].m_firmware_update != this) {
        DebugTrace("%s--UpdateFirmware: the selected drive (%d) is not this one\n", kModule, drive);
        return;
    }
    m_iUpdateDrive = drive;
    win::DWORD id = 0;
    m_hUpdateThread = win::CreateThread(nullptr, 0, &FirmwareUpdate::UpdateThread, this, 0, &id);
    if (m_hUpdateThread) {
        g_running = this;
        g_iLastDrive = drive;
    }
    DebugTrace("%s--UpdateFirmware: THREAD: %d\n", kModule, static_cast<int>(id));
}

win::DWORD FirmwareUpdate::UpdateThread(void* update) {
    auto* self = static_cast<FirmwareUpdate*>(update);
    Engine& engine = g_UpdaterInfo.m_engine;
    // A scan would reset the engine's selection under the transfer: the update waits for a
    // running scan, and a rescan asked for meanwhile waits for the update.
    if (engine.BeginUpdate()) {
        std::string imagePath;
        {
            auto lock = LockInventory();
            imagePath = self->m_strFirmwarePath;
        }
        int result = self->ProceedUpdateInWindows(imagePath);
        g_UpdaterInfo.m_Message_Type = UpdateResultMessage(result);
        if (auto window = WindowSteps(); window.showResult) {
            // The result stays until the user closes it; a rescan asked for waits until then.
            engine.HoldScansForResult();
            window.showResult();
        }
        engine.EndUpdate();
    } else {
        DebugTrace("%s--UpdateThread: the program ends; nothing is sent\n", kModule);
    }
    std::lock_guard lock(g_updateMutex);
    g_running = nullptr;
    return 0;
}

void FirmwareUpdate::UpdateProgress(void* context, int progress) {
    auto* self = static_cast<FirmwareUpdate*>(context);
    int code = self ? self->m_iDownloadMethod * 100 + 1 : 1;
    if (auto window = WindowSteps(); window.reportProgress)
        window.reportProgress(progress, code);
    win::Sleep(kProgressPauseMs);
}
