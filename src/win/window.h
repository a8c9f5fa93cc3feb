#pragma once
// Windows of the program: handles, styles, place and size, showing, opacity, icons. A window is a
// GTK window (top-level) or an area inside its parent (child). Every window lives on the window
// thread (the process's main thread); the calls below may come from any thread and are carried
// out there, the caller waiting, unless marked "window thread".
#include "win/types.h"

#include <cstdint>
#include <string>

namespace win {

using UINT = unsigned;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using HICON = HANDLE;

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

/// What WM_CREATE's lParam points to.
struct CREATESTRUCTA {
    void* lpCreateParams = nullptr;
    HWND hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    DWORD style = 0;
    DWORD dwExStyle = 0;
};

constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_LAYERED = 0x00080000;

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr DWORD LWA_ALPHA = 0x2;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
/// Resource type of icons: PNG pictures in the module's resource table.
inline constexpr const char* RT_ICON = "ICON";

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;

/// Creates a window: top-level without WS_CHILD, else an area of `parent` at (x, y). `proc`
/// (null: DefWindowProcA) receives WM_CREATE with a CREATESTRUCTA whose lpCreateParams is
/// `param`; -1 from it destroys the window and gives null. Window thread; null with
/// ERROR_INVALID_THREAD_ID elsewhere, ERROR_CANNOT_FIND_WND_CLASS without a display.
HWND CreateWindowExA(DWORD exStyle, const std::string& title, DWORD style, int x, int y, int width,
                     int height, HWND parent, WNDPROC proc, void* param);
/// Sends WM_DESTROY, destroys the children, then the window. Messages posted to it are dropped
/// and senders still waiting for it get 0.
BOOL DestroyWindow(HWND hwnd);
/// Any thread, without waiting for the window thread.
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
/// The screen as a window: its rectangle is the primary monitor.
HWND GetDesktopWindow();

BOOL SetWindowTextA(HWND hwnd, const std::string& text);
std::string GetWindowTextA(HWND hwnd);
/// GWL_STYLE or GWL_EXSTYLE; 0 with ERROR_INVALID_WINDOW_HANDLE for a stale handle.
LONG GetWindowLongA(HWND hwnd, int index);
/// Returns the previous value. Only WS_EX_LAYERED of the extended style has an effect.
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);

/// Places a top-level window on the screen, or a child in its parent's client area. The window
/// frame belongs to the window manager, so a top-level window's client area has its full size.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
/// SW_HIDE, SW_SHOW, SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_MINIMIZE, SW_RESTORE; returns whether
/// it was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
/// Raises the window and asks for the input focus.
BOOL SetForegroundWindow(HWND hwnd);
/// Returns whether it was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
/// Gives the keyboard focus to the window (or the control inside it); returns the window.
HWND SetFocus(HWND hwnd);

/// The opacity of a window with WS_EX_LAYERED: LWA_ALPHA with `alpha` (255 opaque). FALSE with
/// ERROR_INVALID_PARAMETER without the layered style.
BOOL SetLayeredWindowAttributes(HWND hwnd, DWORD colourKey, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, DWORD* colourKey, BYTE* alpha, DWORD* flags);

/// Icon resource `id` (type RT_ICON, a PNG) of a module (null: the program); null with
/// ERROR_RESOURCE_NAME_NOT_FOUND when it is missing or not a picture. Window thread.
HICON LoadIconA(HINSTANCE module, int id);
BOOL DestroyIcon(HICON icon);
/// The icon a window shows (set with WM_SETICON), or null.
HICON GetWindowIcon(HWND hwnd, WPARAM which);

/// Pointer position on the screen.
BOOL GetCursorPos(POINT* point);

/// Default handling: WM_CLOSE destroys the window, WM_SETICON sets its icon; others give 0.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace win
