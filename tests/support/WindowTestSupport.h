#pragma once
// Window tests: the test process's main thread is the window thread. A test runs its loop
// there and drives the window from a worker, handing work to the window thread through a hidden
// helper window, as a worker of the program would.
#include "win/window.h"

#include <functional>
#include <string>

namespace qzutest {

/// The small page, style sheet, frame and icon of tests/data/ui become the program module's
/// resources for the fixture's lifetime.
class TestPageResources {
  public:
    TestPageResources();
    ~TestPageResources();
};

/// A hidden window of the window thread that runs what workers hand it.
class WindowThreadHelper {
  public:
    WindowThreadHelper(); ///< on the window thread
    ~WindowThreadHelper();
    /// Runs `fn` on the window thread while the caller waits.
    void Run(const std::function<void()>& fn) const;
    /// Returns once the window thread's loop has taken every message posted before the call.
    void FlushPosted() const;
    /// Asks `check` on the window thread until it holds or `seconds` pass.
    bool WaitFor(const std::function<bool()>& check, int seconds = 30) const;
    win::HWND hwnd = nullptr;
};

/// Runs GetMessage/DispatchMessage on the calling (window) thread until WM_QUIT; returns its
/// exit code.
int RunMessageLoop();

/// Runs `modal` (a DoModal) on this, the window thread, while `work` runs on a worker, and
/// returns its result. Should the loop end before the worker, this thread goes on serving it
/// until it is done.
int RunModalWithWorker(const WindowThreadHelper& helper, const std::function<int()>& modal,
                       const std::function<void()>& work);

/// A message box with caption `caption` is open. Window thread.
bool MessageBoxOpen(const std::string& caption);
/// Presses button `id` (IDOK, IDCANCEL, IDYES, IDNO) of the open message box with caption
/// `caption`, as a user would; false when none is open. Window thread.
bool AnswerMessageBox(const std::string& caption, int id);

/// JSON value of `script` in the page of browser host `host`, or "" when it failed. Window thread.
std::string PageValue(win::HWND host, const std::string& script);

} // namespace qzutest
