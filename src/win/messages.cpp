/*
 * Keeps one process-wide queue of posted messages for the window thread and runs the default GLib
 * context while GetMessageA waits. Posting appends under g_queueMutex and wakes the context.
 * GetMessageA runs one iteration at a time until a message can be taken. SendMessageA skips the
 * queue and runs the procedure through CallOnWindowThread.
 */
#include "win/messages.h"

#include "win/window_internal.h"
#include "win/window_thread.h"

#include <deque>
#include <glib.h>
#include <mutex>

namespace win {
namespace {

// Posted messages of the window thread. Lock: g_queueMutex, held only to add or take one.
std::mutex g_queueMutex;
std::deque<MSG> g_posted;

void Enqueue(const MSG& msg) {
    {
        std::lock_guard lock(g_queueMutex);
        g_posted.push_back(msg);
    }
    // Woken after the lock is released, so a window thread blocked in g_main_context_iteration
    // returns and checks the queue.
    g_main_context_wakeup(nullptr);
}

bool TakePosted(MSG* msg) {
    std::lock_guard lock(g_queueMutex);
    if (g_posted.empty())
        return false;
    *msg = g_posted.front();
    g_posted.pop_front();
    return true;
}

} // namespace

namespace detail {
void DropPostedMessages(HWND hwnd) {
    std::lock_guard lock(g_queueMutex);
    std::erase_if(g_posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}
} // namespace detail

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Enqueue({hwnd, message, wParam, lParam});
    return 1;
}

void PostQuitMessage(int exitCode) {
    Enqueue({nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0});
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return detail::CallOnWindowThread(
        hwnd, [=] { return detail::CallWindowProcedure(hwnd, message, wParam, lParam); }, 0);
}

int GetMessageA(MSG* msg, HWND filter, UINT first, UINT last) {
    if (!msg || filter || first || last || !detail::OnWindowThread()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    while (!TakePosted(msg))
        g_main_context_iteration(nullptr, TRUE);
    // WM_QUIT is still copied into msg, so the caller reads the exit code from its wParam.
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL TranslateMessage(const MSG*) {
    return 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd)
        return 0;
    return detail::CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

} // namespace win
