#pragma once
// Window messages on the window thread's GLib loop: a queue of posted messages, sent messages
// that run on the window thread while the sender waits, and the GetMessage loop.
#include "win/window.h"

namespace win {

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_USER = 0x0400;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

/// Queues a message for a window (null: the window thread itself) from any thread and returns at
/// once. FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Queues WM_QUIT with `exitCode` for the window thread, from any thread.
void PostQuitMessage(int exitCode);
/// Runs the window's procedure with the message and returns its result. On the window thread it
/// runs at once; from another thread it runs on the window thread the next time that thread
/// looks for messages (also inside a message box or another nested loop) while the caller waits.
/// 0 when the window does not exist (ERROR_INVALID_WINDOW_HANDLE) or goes away before its
/// procedure ran.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

/// Waits for the next posted message of the window thread, serving sent messages, window events
/// and the page meanwhile. 0 for WM_QUIT (its wParam is the exit code), -1 when called on
/// another thread, else 1. `filter` and the message range are not supported and must be 0.
int GetMessageA(MSG* msg, HWND filter, UINT first, UINT last);
/// Nothing to translate: keys reach the page as they are.
BOOL TranslateMessage(const MSG* msg);
/// Runs the procedure of the message's window; 0 when it has none any more.
LRESULT DispatchMessageA(const MSG* msg);

} // namespace win
