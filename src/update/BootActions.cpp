#include "update/BootActions.h"

#include "util/DebugTrace.h"

#include <condition_variable>
#include <mutex>

namespace {

// Lock: g_bootMutex guards g_bRunning and g_bStopped. Held to start a boot action's thread, to
// end it and to read the flags; never while the action works or draws.
std::mutex g_bootMutex;
std::condition_variable g_bootEnded;
bool g_bRunning = false;
bool g_bStopped = false;

} // namespace

win::HANDLE StartBootAction(win::LPTHREAD_START_ROUTINE start, void* parameter,
                            win::DWORD* threadId) {
    std::lock_guard lock(g_bootMutex);
    if (g_bStopped) {
        DebugTrace("StartBootAction: the program ends; nothing starts\n");
        return nullptr;
    }
    if (g_bRunning) {
        DebugTrace("StartBootAction: another boot action is running\n");
        return nullptr;
    }
    // Set before the thread exists: it may end (and clear it) before CreateThread returns.
    g_bRunning = true;
    win::HANDLE thread = win::CreateThread(nullptr, 0, start, parameter, 0, threadId);
    if (!thread)
        g_bRunning = false;
    return thread;
}

void EndBootAction() {
    // Notified under the lock: whoever sees the action ended sees it done with the condition too.
    std::lock_guard lock(g_bootMutex);
    g_bRunning = false;
    g_bootEnded.notify_all();
}

bool BootActionRunning() {
    std::lock_guard lock(g_bootMutex);
    return g_bRunning;
}

bool BootActionMayDraw() {
    std::lock_guard lock(g_bootMutex);
    return !g_bStopped;
}

void StopBootActions() {
    std::unique_lock lock(g_bootMutex);
    g_bStopped = true;
    g_bootEnded.wait(lock, [] { return !g_bRunning; });
}
