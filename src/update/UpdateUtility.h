#pragma once
// The online update check of the selected drive, run on its own thread. One check thread runs at
// a time: asking for another drive while a check runs cancels it, and the same thread then checks
// the new drive, so two checks never share a drive's state.
#include "win/types.h"

#include <atomic>
#include <functional>
#include <mutex>

class UpdateUtility {
  public:
    UpdateUtility() = default;
    /// Stops the checks and waits for the thread within StopChecks' bound (the program's own
    /// object is never destroyed).
    ~UpdateUtility();
    UpdateUtility(const UpdateUtility&) = delete;
    UpdateUtility& operator=(const UpdateUtility&) = delete;

    std::atomic<int> mThreadRunning{0}; ///< 1 while a check thread works

    /// Lock: m_mutex guards the three arguments below and the thread's state (m_bPending,
    /// m_bPendingCancelled, m_bActive, m_bStopped, m_iRunningDevice, m_hThread), and orders a
    /// drive's cancel request with the start of its check. Held only to read or change them: never
    /// across a check, a window step or a wait for the thread.
    std::mutex m_mutex;
    int m_bShowErrors = 0;
    int m_iPage = 0;
    int m_iDevice = 0;

    /// Window steps of a finished check (connected at start-up): show `page`, and with
    /// `showMessage` also the message layer. Called on the check thread.
    std::function<void(int page, bool showMessage)> m_onShowResult;

    /// Starts a check of drive `device`; afterwards the window shows `page` (failures as messages
    /// when `showErrors`). For the drive already being checked only the page changes; for
    /// another drive the running check is cancelled and the new one follows it on the same
    /// thread. Any thread; never waits for the check.
    void CheckFirmwareUpdate(int showErrors, int page, int device);
    /// Sets the cancel request of drive `device`, which its running check and transfer poll.
    void DownloadFirmwareCancel(int device);
    /// 1 while a check thread works.
    int IsThreadRunning() const { return mThreadRunning; }
    /// Thread routine: runs the requested checks one after another, then ends.
    static win::DWORD check_fw_update(void* self);

    /// The program ends: no check starts any more, the running one is cancelled and kept off the
    /// window; waits for the thread at most kStopWaitMs (a cancelled check ends within its
    /// transfer's grace period).
    void StopChecks();
    static constexpr win::DWORD kStopWaitMs = 5000;

  private:
    void RunChecks();
    // Takes the waiting request into `device` and marks that drive's check running, with its
    // cancel request cleared; `cancelled` when the user cancelled it before it started. False
    // (the thread then ends) when none waits or the program ends.
    bool StartPendingCheck(int& device, bool& cancelled);
    bool Stopped();

    bool m_bPending = false;          ///< a requested check waits for the thread to start it
    bool m_bPendingCancelled = false; ///< the user cancelled it before it started
    bool m_bActive = false;           ///< a check thread runs or is starting
    bool m_bStopped = false;          ///< the program ends
    int m_iRunningDevice = -1;        ///< the drive being checked right now, -1 between checks
    win::HANDLE m_hThread = nullptr;
};
