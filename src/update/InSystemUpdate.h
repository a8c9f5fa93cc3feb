#pragma once
// The in-system update's thread: one at a time in the program, what it asks of the window, and
// its end when the program ends.
#include <functional>

/// What the update thread asks of the window; each step returns once the page shows it.
struct UpdateWindowSteps {
    std::function<void(int percent, int code)> reportProgress; ///< a WM_UPDATE_PROGRESS
    std::function<void()> showResult; ///< the result page (15) for m_Message_Type
};

/// Set by start-up once the window object exists, before any update starts.
void SetUpdateWindowSteps(UpdateWindowSteps steps);

/// Ends the in-system updates for good, as ExitMe does before the engine is released: no update
/// starts any more, the running one takes no further window step, and the call returns once its
/// thread has ended. A transfer under way is never cut short: the drive must not be left half
/// written.
void StopUpdates();

/// The drive (index in m_arrDevices) whose update thread runs now; -1 while none runs.
int RunningUpdateDrive();
/// The drive the last update was started for, whose result the window shows; -1 before any.
int LastUpdateDrive();

/// The message (m_Message_Type) a result of ProceedUpdateInWindows becomes.
int UpdateResultMessage(int result);
