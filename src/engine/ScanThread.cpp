/*
 * Runs device scans on a thread of their own and arbitrates them against in-system updates, an
 * update's result on the page, and shutdown, using flags guarded by m_scanMutex. A request either
 * starts the thread or is queued. The thread loops for as long as a request is queued; otherwise
 * EndUpdate or ResultClosed starts the queued scan. BeginUpdate waits on m_scanEnded until no scan
 * runs. StopScans sets the stop flag, wakes both waits and then waits for the thread to end.
 */
#include "core/UpdaterInfo.h"
#include "engine/Engine.h"
#include "engine/Inventory.h"
#include "util/DebugTrace.h"
#include "win/threads.h"

#include <chrono>

namespace {

constexpr const char* kModule = "Engine";
// The scanning message stays up at least this long.
constexpr win::DWORD kScanMessageMs = 4000;

// Truncates the pointer to an int, only so it can go into the trace output.
int AsNumber(const void* p) {
    return static_cast<int>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

bool Engine::runDeviceScanThread() {
    std::lock_guard lock(m_scanMutex);
    DebugTrace("runDeviceScanThread()\n");
    DebugTrace("mScanThreadRunning = %d\n", mScanThreadRunning.load());
    DebugTrace("mScanThread = %d\n", AsNumber(mScanThread));
    if (m_bScansStopped) {
        DebugTrace("%s--DeviceScan: the program ends; no scan starts\n", kModule);
        return false;
    }
    // Any one of the three holds is enough to queue. Several requests made meanwhile collapse into
    // one queued scan.
    if (m_bScanActive || m_bUpdateActive || m_bResultOpen) {
        // Waiting here would block the window thread, which the running scan or update may be
        // asking for a redraw; the request runs when they are done.
        m_bScanQueued = true;
        DebugTrace("%s--DeviceScan: queued behind the %s\n", kModule,
                   m_bScanActive     ? "running scan"
                   : m_bUpdateActive ? "running update"
                                     : "update's result");
        return true;
    }
    return StartScanThread();
}

bool Engine::StartScanThread() {
    // Only a new start closes the handle of an earlier scan thread. m_bScanActive being false
    // means that thread has already left its loop.
    if (mScanThread)
        win::CloseHandle(mScanThread);
    win::DWORD id = 0;
    mScanThread = win::CreateThread(nullptr, 0, &Engine::ScanThread, this, 0, &id);
    // If CreateThread fails, m_bScanActive stays false, so the next request tries to start a
    // thread again instead of queuing.
    m_bScanActive = mScanThread != nullptr;
    DebugTrace("%s--DeviceScan: THREAD: %d\n", kModule, static_cast<int>(id));
    return m_bScanActive;
}

bool Engine::BeginUpdate() {
    std::unique_lock lock(m_scanMutex);
    // The wait also ends on a stop, so an update thread never waits forever for a scan that
    // StopScans cut short.
    m_scanEnded.wait(lock, [this] { return !m_bScanActive || m_bScansStopped; });
    if (m_bScansStopped)
        return false;
    m_bUpdateActive = true;
    return true;
}

void Engine::EndUpdate() {
    std::lock_guard lock(m_scanMutex);
    m_bUpdateActive = false;
    StartQueuedScan("EndUpdate");
}

void Engine::HoldScansForResult() {
    std::lock_guard lock(m_scanMutex);
    m_bResultOpen = true;
}

void Engine::ResultClosed() {
    std::lock_guard lock(m_scanMutex);
    if (!m_bResultOpen)
        return;
    m_bResultOpen = false;
    StartQueuedScan("ResultClosed");
}

void Engine::StartQueuedScan(const char* who) {
    // Every hold must be gone before the queued scan starts. For example, EndUpdate while the
    // result is still shown leaves the request queued until ResultClosed.
    if (!m_bScanQueued || m_bScansStopped || m_bScanActive || m_bUpdateActive || m_bResultOpen)
        return;
    m_bScanQueued = false;
    DebugTrace("%s--%s: the queued scan starts\n", kModule, who);
    StartScanThread();
}

win::DWORD Engine::ScanThread(void* engine) {
    DebugTrace("Engine::ScanThread(%d)\n", AsNumber(engine));
    if (engine)
        static_cast<Engine*>(engine)->RunScans();
    DebugTrace("end Engine::ScanThread()\n");
    return 0;
}

// Each window step is skipped once the scans are stopped: the window thread may be waiting for
// this thread in ExitMe.
void Engine::RunScans() {
    do {
        mScanThreadRunning = 1;
        // The message is set before the window's step, so the redraw done by m_onScanStarted
        // already shows the scanning message.
        g_UpdaterInfo.m_Message_Type = MSG_SCANNING;
        if (!ScansStopped() && m_onScanStarted)
            m_onScanStarted();
        DeviceScan();
        // The 4000 ms is counted from the end of DeviceScan, not from its start. StopScans wakes
        // the wait early and makes it return true.
        bool stopped = StoppedWithin(kScanMessageMs);
        mScanThreadRunning = 0;
        if (!stopped) {
            // After a stop, neither the selection nor the window's end step runs, because the
            // window thread may be waiting in StopScans.
            g_UpdaterInfo.m_iDeviceSelected = ChooseSelectedDevice(g_UpdaterInfo.m_iDeviceSelected);
            if (m_onScanDone)
                m_onScanDone();
        }
        // Only the scan's own message goes: the window's part may have set another.
        int scanning = MSG_SCANNING;
        // The message is reset to MSG_NONE only if it still reads MSG_SCANNING.
        g_UpdaterInfo.m_Message_Type.compare_exchange_strong(scanning, MSG_NONE);
    } while (TakeQueuedScan());
}

bool Engine::TakeQueuedScan() {
    std::lock_guard lock(m_scanMutex);
    // m_bScanActive is cleared under the same lock as the queue check. A request that arrives just
    // afterwards therefore sees no running thread and starts a new one, instead of queuing for a
    // loop that has already decided to end.
    if (!m_bScanQueued || m_bScansStopped) {
        m_bScanActive = false;
        m_scanEnded.notify_all();
        return false;
    }
    m_bScanQueued = false;
    DebugTrace("%s--ScanThread: the queued scan starts\n", kModule);
    return true;
}

bool Engine::ScansStopped() {
    std::lock_guard lock(m_scanMutex);
    return m_bScansStopped;
}

bool Engine::StoppedWithin(win::DWORD milliseconds) {
    std::unique_lock lock(m_scanMutex);
    return m_scanStop.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [this] { return m_bScansStopped; });
}

void Engine::StopScans() {
    win::HANDLE thread = nullptr;
    {
        std::lock_guard lock(m_scanMutex);
        m_bScansStopped = true;
        // A dropped request is lost for good; neither EndUpdate nor ResultClosed can start it
        // afterwards.
        m_bScanQueued = false;
        thread = mScanThread;
    }
    // The notifications and the wait below happen outside m_scanMutex, because the scan thread
    // still needs that mutex in StoppedWithin and TakeQueuedScan to end.
    m_scanStop.notify_all();
    // Wakes BeginUpdate waiters, which then see the stop flag and return false.
    m_scanEnded.notify_all();
    // The handle stays open: only a new request closes it, and none starts any more.
    if (thread && win::WaitForSingleObject(thread, win::INFINITE) == win::WAIT_OBJECT_0)
        DebugTrace("%s--StopScans: the scan thread has ended\n", kModule);
}
