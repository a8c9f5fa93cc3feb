// Threads and exit: the rules every part of the program follows.
//
// Threads. The window thread runs WinMain, the message loop, every script method and every
// browser access. Each worker runs one job on its own thread: the scan, and as they arrive the
// update, the online check, the cancel of a prepared restart, the single-instance listener and
// the transfer worker. Each piece of shared state has one owner and one lock, written where it is
// declared: the drive inventory has the inventory lock (UpdaterInfo::m_inventoryMutex), which is
// held only to read or copy, never across an engine call, disk I/O or SendMessage; the scan
// fills a copy of its own and puts it in place at once, so the window thread never waits for a
// scan. The engine's records have the engine's record lock, so no copy sees a record the engine
// is rewriting. Flags read across threads are atomics. The window thread never blocks on a
// worker that may be waiting for it in SendMessage.
//
// Exit.
// 1. ExitMe runs once, on whichever thread calls it first. A second caller waits until the first
//    is done. When the first ends the process (no window), the second never resumes. When the
//    window is open, the first asks the window to quit and returns, and the second returns after
//    it: every caller of ExitMe leaves afterwards without touching what ExitMe released (the
//    window thread goes to the end of WinMain, a worker to the end of its thread).
// 2. Before anything is released the scans stop: a queued scan is dropped, the running scan is
//    cut short (its wait that keeps the scanning message up ends at once, it stores nothing
//    more, and a stop flag checked before each window step keeps it off the window), and ExitMe
//    waits until its thread has ended. The online check stops the same way: a waiting check is
//    dropped, the running one is cancelled (its transfer or size query ends within the abort's
//    grace period), kept off the window, and waited for at most a few seconds. The in-system
//    update stops next: no new update starts, the running one takes no further window step, and
//    ExitMe waits until its thread has ended (a transfer under way is never cut short, or the
//    drive would be left half written). Only then do the culture and the engine go, so no worker
//    runs inside a released library or draws with released texts. A worker that uses the engine
//    or the window joins this step when it arrives.
// 3. Once the window exists, ExitMe may run on the window thread while the scan, having passed
//    its stop check just before, waits in SendMessage for that thread; or a first caller on
//    another thread may be waiting for such a scan while the window thread waits for it. So
//    every wait of ExitMe on the window thread must serve pending SendMessage calls while it
//    waits (a message-pumping wait), and the handlers it runs must not start ExitMe again.
// 4. The process ends with win::ExitProcess: the streams are flushed, then it ends at once.
//    No static object is destroyed, so threads still running (the listener, a worker that holds
//    no released part) never see g_UpdaterInfo torn down. main ends the same way when WinMain
//    returns.
#include "app/Shutdown.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "update/BootActions.h"
#include "update/InSystemUpdate.h"
#include "update/ListDownloads.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "win/files.h"
#include "win/system.h"

#include <condition_variable>
#include <mutex>

namespace {

const char* const kWorkFiles[] = {"lista_devices.xml", "device_capabilities.xml",
                                  "QelUpdater.cfg",    "qelupdater.PRO",
                                  "update.flu",        "engine.dll",
                                  kIndexDownload,      kPropertyDownload};

// Who runs ExitMe. g_exitMutex guards both flags.
std::mutex g_exitMutex;
std::condition_variable g_exitReturned;
bool g_bExitStarted = false;  ///< a caller runs ExitMe or has run it
bool g_bExitReturned = false; ///< that caller is done and returned (the window was open)

// True for the first caller. Any other caller comes back only once the first has returned.
bool FirstToExit() {
    std::unique_lock lock(g_exitMutex);
    if (!g_bExitStarted) {
        g_bExitStarted = true;
        return true;
    }
    DebugTrace("%s--%s: already running; waiting for it\n", "Main", "ExitMe");
    g_exitReturned.wait(lock, [] { return g_bExitReturned; });
    return false;
}

void LetOtherCallersReturn() {
    {
        std::lock_guard lock(g_exitMutex);
        g_bExitReturned = true;
    }
    g_exitReturned.notify_all();
}

void DeleteWorkFiles() {
    // Never delete by name in a folder that is not ours (a failed start may leave a foreign one).
    // A copy that ends because another runs wrote nothing: the files are the running copy's.
    if (!g_UpdaterInfo.m_interProcess.Held())
        return;
    const std::string& folder = g_UpdaterInfo.m_strTmpPath;
    if (folder.empty() || !win::IsPrivateDirectory(folder))
        return;
    for (const char* name : kWorkFiles) {
        std::string path = folder + name;
        if (isFileExist(path))
            win::DeleteFileA(path);
    }
}

} // namespace

void ExitMe() {
    if (!FirstToExit())
        return;
    UpdaterInfo& info = g_UpdaterInfo;
    info.m_engine.StopScans();
    info.m_updateCheck.StopChecks();
    StopUpdates();
    StopBootActions();
    DebugTrace("%s--%s: Language Clean\n", "Main", "ExitMe");
    info.m_culture.ReleaseLanguage();
    info.m_engine.ReleaseEngine();
    info.m_interProcess.Stop();
    // One reading decides both the window steps and the way out.
    bool windowOpen = info.m_bIsMainWinOpen != 0;
    if (windowOpen && t_GuiMainWnd) {
        t_GuiMainWnd->HideWindow();
        DebugTrace("%s--%s: Window closed\n", "Main", "ExitMe");
    }
    DeleteWorkFiles();
    DebugTrace("%s--%s: ExitMe Done...\n", "Main", "ExitMe");
    if (!windowOpen)
        win::ExitProcess(0);
    if (t_GuiMainWnd)
        t_GuiMainWnd->Quit(18);
    LetOtherCallersReturn();
}
