#pragma once
// Inside the window layer only: the window thread, its GLib loop, and the work other threads hand
// to it. GTK and WebKit run on the process's main thread alone, so that thread is the window
// thread of every window.
#include "win/window.h"

#include <functional>

namespace win::detail {

/// The calling thread is the window thread.
bool OnWindowThread();
/// GTK set up on the window thread (once); false without a display. Window thread only.
bool EnsureGtk();

/// Runs `run` on the window thread and returns its result, the caller waiting meanwhile; directly
/// when called there. With a `target`, a call not yet started is dropped with `ifGone` once that
/// window is gone, so no sender waits for a window that will never answer.
LRESULT CallOnWindowThread(HWND target, std::function<LRESULT()> run, LRESULT ifGone);
/// Completes every waiting call aimed at `hwnd` with its `ifGone` value. Window thread.
void ReleaseCallsFor(HWND hwnd);

/// While a host waits for an answer of the page, work from other threads and calls from the page
/// stay queued, so their handlers run one at a time, never inside one another. Window thread.
class PageWait {
  public:
    PageWait();
    ~PageWait();
    PageWait(const PageWait&) = delete;
    PageWait& operator=(const PageWait&) = delete;
};
bool PageWaitActive();
/// Runs `task` now, or after the current page wait ends. Window thread.
void RunWhenNoPageWait(std::function<void()> task);

/// Iterates the window thread's loop until `done()` holds or `timeoutMs` passed; true when done.
bool PumpUntil(const std::function<bool()>& done, unsigned timeoutMs);

} // namespace win::detail
