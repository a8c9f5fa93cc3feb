/*
 * Keeps each window as a Window record in g_windows, keyed by its handle value, next to the GTK
 * widgets that show it: a top-level window is a non-resizable GtkWindow holding a GtkFixed client
 * area, and a child is an event box put into its parent's client area. Public calls wrap their
 * work in WithWindow, which carries it to the window thread through CallOnWindowThread, looks the
 * record up there and hands the last error back to the caller. Messages reach a window's procedure
 * through CallProc, with DefWindowProcA for windows that have none.
 */
#include "win/window.h"

#include "win/handles.h"
#include "win/messages.h"
#include "win/modules.h"
#include "win/window_internal.h"
#include "win/window_thread.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace win {

namespace {

// Position and size are kept as last set, with width and height already clamped to 0..32767.
struct Window {
    HWND handle = nullptr;
    HWND parent = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    int x = 0, y = 0, width = 0, height = 0; // a child's place is in its parent's client area
    LONG_PTR userData = 0;
    // The last LWA_ALPHA value, reported by GetLayeredWindowAttributes; it goes back to 255 when a
    // top-level window loses the layered style.
    BYTE alpha = 255;
    bool minimized = false;
    // Slot 0 holds the ICON_SMALL icon and slot 1 every other kind; DestroyWindow does not close
    // these handles.
    HICON icons[2] = {nullptr, nullptr};
    GtkWidget* widget = nullptr; // GtkWindow or, for a child, a GtkEventBox
    GtkWidget* client = nullptr; // GtkFixed holding the children
};

// Holds one reference to its pixbuf, taken by LoadIconA and dropped when the object is destroyed.
class IconObject : public KernelObject {
  public:
    explicit IconObject(GdkPixbuf* p) : pixbuf(p) {}
    ~IconObject() override { g_object_unref(pixbuf); }
    GdkPixbuf* pixbuf;
};

// Handle -> window. Lock: g_tableMutex guards the map only, so any thread may ask whether a
// window exists; the Window objects are read and changed on the window thread alone.
std::mutex g_tableMutex;
std::map<uintptr_t, std::shared_ptr<Window>> g_windows;
// Handle returned by GetDesktopWindow. It is never in g_windows, so IsWindow and GetWindowRect
// test for it by value, and calls through WithWindow give 0 with ERROR_INVALID_WINDOW_HANDLE.
constexpr uintptr_t kDesktop = 0x10010;
uintptr_t g_nextHandle = 0x10020; // never reused, so a stale handle stays stale

// Returns a shared copy, so the record stays usable after the lock is dropped, even if
// DestroyWindow erases it meanwhile.
std::shared_ptr<Window> Find(HWND hwnd) {
    std::lock_guard lock(g_tableMutex);
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == g_windows.end() ? nullptr : it->second;
}

// Runs `fn` with the window on the window thread; the caller's last error follows the call.
template <class F> LRESULT WithWindow(HWND hwnd, F fn) {
    // This stays the error when the work never runs, because CallOnWindowThread gave 0 for a gone
    // target or Find failed.
    DWORD error = ERROR_INVALID_WINDOW_HANDLE;
    LRESULT result = detail::CallOnWindowThread(
        hwnd,
        [&]() -> LRESULT {
            auto w = Find(hwnd);
            if (!w)
                return 0;
            // Cleared first, so work that succeeds without setting an error reports ERROR_SUCCESS;
            // it is read back here because the last error is per thread.
            SetLastError(ERROR_SUCCESS);
            LRESULT r = fn(*w);
            error = GetLastError();
            return r;
        },
        0);
    SetLastError(error);
    return result;
}

// Looks the window up for every message, so a stale handle gives 0; the procedure runs with no
// lock held and may call back into this layer.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    WNDPROC proc = w->proc ? w->proc : &DefWindowProcA;
    return proc(hwnd, message, wParam, lParam);
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer hwnd) {
    // The window manager's close button: the window decides, as with a WM_CLOSE sent to it.
    SendMessageA(static_cast<HWND>(hwnd), WM_CLOSE, 0, 0);
    // TRUE keeps GTK from destroying the widget on its own, so a window only goes away through
    // DestroyWindow, and its record and widget stay in step.
    return TRUE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer hwnd) {
    if (auto w = Find(static_cast<HWND>(hwnd)))
        w->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
}

// Widgets get at least 1 pixel each way while the record keeps the clamped size: a width of 0
// stays 0 in w.width but is requested as 1.
void ApplyPlace(Window& w) {
    int width = std::max(w.width, 1), height = std::max(w.height, 1);
    if (w.style & WS_CHILD) {
        auto parent = Find(w.parent);
        if (parent && parent->client)
            gtk_fixed_move(GTK_FIXED(parent->client), w.widget, w.x, w.y);
        gtk_widget_set_size_request(w.widget, width, height);
        return;
    }
    // The client area carries the size request, and the window is resized to match before being
    // moved to its screen position.
    gtk_widget_set_size_request(w.client, width, height);
    gtk_window_resize(GTK_WINDOW(w.widget), width, height);
    gtk_window_move(GTK_WINDOW(w.widget), w.x, w.y);
}

// Adds each ancestor's origin in turn. For example, a parent at (100, 50) and a child at (10, 20),
// 30 by 40, give {110, 70, 140, 110}; a child whose parent is gone is taken as lying on the
// screen.
RECT ScreenRect(const Window& w) {
    RECT r{w.x, w.y, w.x + w.width, w.y + w.height};
    if (w.style & WS_CHILD)
        if (auto parent = Find(w.parent)) {
            RECT p = ScreenRect(*parent);
            r = {p.left + w.x, p.top + w.y, p.left + w.x + w.width, p.top + w.y + w.height};
        }
    return r;
}

RECT DesktopRect() {
    RECT r;
    // Without the window thread or a display the rectangle stays all zeros, since RECT's members
    // default to 0.
    if (!detail::OnWindowThread() || !detail::EnsureGtk())
        return r;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
        GdkRectangle g;
        gdk_monitor_get_geometry(monitor, &g);
        r = {g.x, g.y, g.x + g.width, g.y + g.height};
    }
    return r;
}

// Keeps sizes within 0..32767: -5 becomes 0 and 40000 becomes 32767.
int Clamp(int v) {
    return std::clamp(v, 0, 32767);
}

} // namespace

namespace detail {

GtkWidget* WidgetOf(HWND hwnd) {
    auto w = Find(hwnd);
    return w ? w->widget : nullptr;
}

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallProc(hwnd, message, wParam, lParam);
}

// Copies the widget pointers under the lock without taking references; they stay valid only while
// their windows exist.
std::vector<GtkWidget*> ToplevelWidgets() {
    std::vector<GtkWidget*> widgets;
    std::lock_guard lock(g_tableMutex);
    for (auto& [handle, w] : g_windows)
        if (!(w->style & WS_CHILD))
            widgets.push_back(w->widget);
    return widgets;
}

} // namespace detail

HWND CreateWindowExA(DWORD exStyle, const std::string& title, DWORD style, int x, int y, int width,
                     int height, HWND parent, WNDPROC proc, void* param) {
    // Unlike the calls that use WithWindow, this one is not carried over to the window thread:
    // from any other thread it fails at once.
    if (!detail::OnWindowThread()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return nullptr;
    }
    if (!detail::EnsureGtk()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    auto owner = parent ? Find(parent) : nullptr;
    if (parent && !owner) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto w = std::make_shared<Window>();
    w->parent = parent;
    w->proc = proc;
    w->style = style;
    w->exStyle = exStyle;
    w->text = title;
    w->x = x;
    w->y = y;
    w->width = Clamp(width);
    w->height = Clamp(height);
    {
        std::lock_guard lock(g_tableMutex);
        // Handles go up by 0x10 under the lock: the first window gets 0x10020 and the next
        // 0x10030.
        w->handle = reinterpret_cast<HWND>(g_nextHandle);
        g_nextHandle += 0x10;
    }
    HWND hwnd = w->handle;
    // Only WS_CHILD with a known parent makes an event box, put at (x, y) in the parent's client
    // area; every other window gets its own GtkWindow.
    if ((style & WS_CHILD) && owner) {
        w->widget = gtk_event_box_new();
        w->client = gtk_fixed_new();
        gtk_fixed_put(GTK_FIXED(owner->client), w->widget, x, y);
    } else {
        w->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(w->widget), title.c_str());
        // No sizing border and no maximise box: the page alone sets the size.
        gtk_window_set_resizable(GTK_WINDOW(w->widget), FALSE);
        w->client = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(w->widget), w->client);
        gtk_widget_show(w->client);
        // A top-level window with a parent is kept above that parent's top-level GtkWindow.
        if (owner) {
            GtkWidget* top = gtk_widget_get_toplevel(owner->widget);
            if (GTK_IS_WINDOW(top))
                gtk_window_set_transient_for(GTK_WINDOW(w->widget), GTK_WINDOW(top));
        }
        // The handlers get the handle value, not the record, so OnWindowState finds nothing once
        // the record is gone.
        g_signal_connect(w->widget, "delete-event", G_CALLBACK(OnDeleteEvent), hwnd);
        g_signal_connect(w->widget, "window-state-event", G_CALLBACK(OnWindowState), hwnd);
    }
    {
        std::lock_guard lock(g_tableMutex);
        // The window is in the table before WM_CREATE, so the procedure can already use the handle
        // with this layer's calls.
        g_windows[reinterpret_cast<uintptr_t>(hwnd)] = w;
    }
    ApplyPlace(*w);
    CREATESTRUCTA create;
    create.lpCreateParams = param;
    create.hwndParent = parent;
    create.x = x;
    create.y = y;
    create.cx = w->width;
    create.cy = w->height;
    create.style = style;
    create.dwExStyle = exStyle;
    // A result of -1 runs the whole of DestroyWindow, so the procedure also receives WM_DESTROY
    // before the null result.
    if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (style & WS_VISIBLE)
        gtk_widget_show(w->widget);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    // WM_DESTROY goes first, while the window and its children still exist.
    return static_cast<BOOL>(WithWindow(hwnd, [hwnd](Window& w) -> LRESULT {
        CallProc(hwnd, WM_DESTROY, 0, 0);
        std::vector<HWND> children;
        {
            std::lock_guard lock(g_tableMutex);
            for (auto& [handle, c] : g_windows)
                if (c->parent == hwnd && (c->style & WS_CHILD))
                    children.push_back(c->handle);
        }
        for (HWND child : children)
            DestroyWindow(child);
        std::shared_ptr<Window> keep;
        {
            std::lock_guard lock(g_tableMutex);
            auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
            if (it == g_windows.end())
                return 0; // WM_DESTROY's handler destroyed it already
            keep = it->second;
            g_windows.erase(it);
        }
        // This runs only after the erase: waiting calls for this window complete with their
        // fallback value, and new ones find the window gone.
        detail::ReleaseCallsFor(hwnd);
        detail::DropPostedMessages(hwnd);
        detail::ForgetDeviceNotifications(hwnd);
        // Destroying the widget also destroys what it contains, such as a top-level window's
        // client area.
        gtk_widget_destroy(w.widget);
        return 1;
    }));
}

BOOL IsWindow(HWND hwnd) {
    // Answers from the table under g_tableMutex only. CallOnWindowThread calls it while holding
    // g_callMutex, and no code here takes g_callMutex while holding g_tableMutex.
    if (reinterpret_cast<uintptr_t>(hwnd) == kDesktop)
        return 1;
    std::lock_guard lock(g_tableMutex);
    return g_windows.count(reinterpret_cast<uintptr_t>(hwnd)) ? 1 : 0;
}

HWND GetParent(HWND hwnd) {
    return reinterpret_cast<HWND>(
        WithWindow(hwnd, [](Window& w) { return reinterpret_cast<LRESULT>(w.parent); }));
}

HWND GetDesktopWindow() {
    return reinterpret_cast<HWND>(kDesktop);
}

BOOL SetWindowTextA(HWND hwnd, const std::string& text) {
    return static_cast<BOOL>(WithWindow(hwnd, [&](Window& w) -> LRESULT {
        w.text = text;
        if (!(w.style & WS_CHILD))
            gtk_window_set_title(GTK_WINDOW(w.widget), text.c_str());
        return 1;
    }));
}

std::string GetWindowTextA(HWND hwnd) {
    std::string text;
    WithWindow(hwnd, [&](Window& w) -> LRESULT {
        text = w.text;
        return 1;
    });
    return text;
}

LONG GetWindowLongA(HWND hwnd, int index) {
    return static_cast<LONG>(WithWindow(hwnd, [index](Window& w) -> LRESULT {
        // Any other index gives 0 with ERROR_INVALID_PARAMETER; a style of 0 also gives 0, but
        // with ERROR_SUCCESS, which tells the two apart.
        if (index == GWL_STYLE)
            return static_cast<LONG>(w.style);
        if (index == GWL_EXSTYLE)
            return static_cast<LONG>(w.exStyle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(WithWindow(hwnd, [index, value](Window& w) -> LRESULT {
        DWORD* field = index == GWL_STYLE ? &w.style : index == GWL_EXSTYLE ? &w.exStyle : nullptr;
        if (!field) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        LONG old = static_cast<LONG>(*field);
        *field = static_cast<DWORD>(value);
        // Removing WS_EX_LAYERED from a top-level window makes it opaque again, while adding it
        // changes nothing until SetLayeredWindowAttributes; other style changes do not touch the
        // widgets.
        if (index == GWL_EXSTYLE && !(w.exStyle & WS_EX_LAYERED) && !(w.style & WS_CHILD)) {
            w.alpha = 255;
            gtk_widget_set_opacity(w.widget, 1.0);
        }
        return old;
    }));
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    // Only the user data is pointer-sized; other indices go through the 32-bit calls, and a value
    // set that way is cut to LONG.
    if (index != GWLP_USERDATA)
        return GetWindowLongA(hwnd, index);
    return WithWindow(hwnd, [](Window& w) { return w.userData; });
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    if (index != GWLP_USERDATA)
        return SetWindowLongA(hwnd, index, static_cast<LONG>(value));
    return WithWindow(hwnd, [value](Window& w) { return std::exchange(w.userData, value); });
}

// The repaint flag is ignored; the new place applies at once through ApplyPlace.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return static_cast<BOOL>(WithWindow(hwnd, [=](Window& w) -> LRESULT {
        w.x = x;
        w.y = y;
        w.width = Clamp(width);
        w.height = Clamp(height);
        ApplyPlace(w);
        return 1;
    }));
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (reinterpret_cast<uintptr_t>(hwnd) == kDesktop) {
        // A null target is never treated as gone, so the monitor is always read; the result is 1
        // even when there is no display to give a rectangle.
        detail::CallOnWindowThread(
            nullptr,
            [rect]() -> LRESULT {
                *rect = DesktopRect();
                return 1;
            },
            0);
        return 1;
    }
    return static_cast<BOOL>(WithWindow(hwnd, [rect](Window& w) -> LRESULT {
        *rect = ScreenRect(w);
        return 1;
    }));
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect || !GetWindowRect(hwnd, rect))
        return 0;
    *rect = {0, 0, rect->right - rect->left, rect->bottom - rect->top};
    return 1;
}

BOOL ShowWindow(HWND hwnd, int command) {
    return static_cast<BOOL>(WithWindow(hwnd, [command](Window& w) -> LRESULT {
        // The result is this earlier visibility, not whether the command worked.
        bool wasVisible = gtk_widget_get_visible(w.widget);
        bool toplevel = !(w.style & WS_CHILD);
        switch (command) {
        case SW_HIDE:
            gtk_widget_hide(w.widget);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            gtk_widget_show(w.widget);
            if (toplevel)
                gtk_window_iconify(GTK_WINDOW(w.widget));
            w.minimized = toplevel;
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            gtk_widget_show(w.widget);
            if (toplevel)
                gtk_window_deiconify(GTK_WINDOW(w.widget));
            w.minimized = false;
            break;
        default:
            gtk_widget_show(w.widget);
            break;
        }
        SetLastError(ERROR_SUCCESS);
        return wasVisible ? 1 : 0;
    }));
}

BOOL IsWindowVisible(HWND hwnd) {
    return static_cast<BOOL>(
        WithWindow(hwnd, [](Window& w) -> LRESULT { return gtk_widget_get_visible(w.widget); }));
}

BOOL IsIconic(HWND hwnd) {
    return static_cast<BOOL>(WithWindow(hwnd, [](Window& w) -> LRESULT { return w.minimized; }));
}

BOOL SetForegroundWindow(HWND hwnd) {
    return static_cast<BOOL>(WithWindow(hwnd, [](Window& w) -> LRESULT {
        GtkWidget* top = gtk_widget_get_toplevel(w.widget);
        if (GTK_IS_WINDOW(top))
            gtk_window_present(GTK_WINDOW(top));
        return 1;
    }));
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    return static_cast<BOOL>(WithWindow(hwnd, [enable](Window& w) -> LRESULT {
        bool wasDisabled = !gtk_widget_get_sensitive(w.widget);
        // GTK's sensitivity also covers the widgets the window contains.
        gtk_widget_set_sensitive(w.widget, enable ? TRUE : FALSE);
        return wasDisabled ? 1 : 0;
    }));
}

BOOL IsWindowEnabled(HWND hwnd) {
    return static_cast<BOOL>(
        WithWindow(hwnd, [](Window& w) -> LRESULT { return gtk_widget_get_sensitive(w.widget); }));
}

HWND SetFocus(HWND hwnd) {
    return reinterpret_cast<HWND>(WithWindow(hwnd, [hwnd](Window& w) -> LRESULT {
        GtkWidget* target = w.widget;
        // The window's single child widget takes the focus when there is one: a top-level window's
        // client area, or whatever was put into a child's event box.
        if (GTK_IS_BIN(target) && gtk_bin_get_child(GTK_BIN(target)))
            target = gtk_bin_get_child(GTK_BIN(target));
        gtk_widget_grab_focus(target);
        return reinterpret_cast<LRESULT>(hwnd);
    }));
}

BOOL SetLayeredWindowAttributes(HWND hwnd, DWORD, BYTE alpha, DWORD flags) {
    return static_cast<BOOL>(WithWindow(hwnd, [=](Window& w) -> LRESULT {
        // The colour key is ignored, and without LWA_ALPHA the call succeeds and changes nothing.
        // For example, an alpha of 128 gives an opacity of about 0.502.
        if (!(w.exStyle & WS_EX_LAYERED) || (w.style & WS_CHILD)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (flags & LWA_ALPHA) {
            w.alpha = alpha;
            gtk_widget_set_opacity(w.widget, alpha / 255.0);
        }
        return 1;
    }));
}

BOOL GetLayeredWindowAttributes(HWND hwnd, DWORD* colourKey, BYTE* alpha, DWORD* flags) {
    return static_cast<BOOL>(WithWindow(hwnd, [=](Window& w) -> LRESULT {
        if (!(w.exStyle & WS_EX_LAYERED)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (colourKey)
            *colourKey = 0;
        if (alpha)
            *alpha = w.alpha;
        if (flags)
            *flags = LWA_ALPHA;
        return 1;
    }));
}

HICON LoadIconA(HINSTANCE module, int id) {
    HRSRC res = FindResourceA(module, id, RT_ICON);
    const void* data = res ? LockResource(LoadResource(module, res)) : nullptr;
    if (!data) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The loader is closed once after all bytes are written, and the pixbuf exists only if both
    // steps succeed.
    bool ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data),
                                      SizeofResource(module, res), nullptr) &&
              gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns the pixbuf it hands out, so a reference of our own is taken before the
    // loader is released; on failure the loader is closed before it is dropped.
    if (pixbuf)
        g_object_ref(pixbuf);
    else
        gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    if (!pixbuf) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return NewHandle(std::make_shared<IconObject>(pixbuf));
}

BOOL DestroyIcon(HICON icon) {
    // Only the handle of an icon object is closed; any other handle gives 0.
    return ObjectOf<IconObject>(icon) ? CloseHandle(icon) : 0;
}

HICON GetWindowIcon(HWND hwnd, WPARAM which) {
    return reinterpret_cast<HICON>(WithWindow(hwnd, [which](Window& w) -> LRESULT {
        return reinterpret_cast<LRESULT>(which == ICON_SMALL ? w.icons[0] : w.icons[1]);
    }));
}

BOOL GetCursorPos(POINT* point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Without a display or a pointer device the result is 0 and *point is left unchanged.
    return static_cast<BOOL>(detail::CallOnWindowThread(
        nullptr,
        [point]() -> LRESULT {
            if (!detail::EnsureGtk())
                return 0;
            GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
            GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
            if (!pointer)
                return 0;
            gint x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            *point = {x, y};
            return 1;
        },
        0));
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETICON:
        // Swaps the slot and returns the old handle; a top-level window also shows the new icon,
        // and a null or non-icon handle clears GTK's icon while the slot keeps the value.
        return WithWindow(hwnd, [=](Window& w) -> LRESULT {
            HICON& slot = w.icons[wParam == ICON_SMALL ? 0 : 1];
            HICON old = std::exchange(slot, reinterpret_cast<HICON>(lParam));
            auto icon = ObjectOf<IconObject>(slot);
            if (!(w.style & WS_CHILD))
                gtk_window_set_icon(GTK_WINDOW(w.widget), icon ? icon->pixbuf : nullptr);
            return reinterpret_cast<LRESULT>(old);
        });
    default:
        return 0;
    }
}

} // namespace win
