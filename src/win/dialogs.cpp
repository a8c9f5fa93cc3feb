#include "win/dialogs.h"

#include "win/machine/machine.h"
#include "win/window_internal.h"
#include "win/window_thread.h"

#include <cstdlib>
#include <cstring>
#include <gtk/gtk.h>

namespace win {
namespace {

bool Headless() {
    const char* h = std::getenv("QZU_HEADLESS");
    return h && std::strcmp(h, "1") == 0;
}

GtkMessageType MessageType(unsigned type) {
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION:
        return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING:
        return GTK_MESSAGE_WARNING;
    default:
        return GTK_MESSAGE_INFO;
    }
}

int Answer(gint response, unsigned buttons) {
    switch (response) {
    case GTK_RESPONSE_YES:
        return IDYES;
    case GTK_RESPONSE_NO:
        return IDNO;
    case GTK_RESPONSE_OK:
        return IDOK;
    default:
        return buttons == MB_YESNO ? IDNO : (buttons == MB_OKCANCEL ? IDCANCEL : IDOK);
    }
}

void Responded(GtkDialog*, gint response, gpointer slot) {
    *static_cast<gint*>(slot) = response;
}

// Window thread. The loop below serves what other threads send meanwhile, as a message box's
// own loop does.
int ShowGtk(HWND owner, const std::string& text, const std::string& caption, unsigned type) {
    unsigned buttons = type & 0x0F;
    GtkWidget* parent = owner ? detail::WidgetOf(owner) : nullptr;
    GtkWidget* top = parent ? gtk_widget_get_toplevel(parent) : nullptr;
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_DIALOG_MODAL, MessageType(type),
        buttons == MB_YESNO ? GTK_BUTTONS_YES_NO
                            : (buttons == MB_OKCANCEL ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK),
        "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gint response = GTK_RESPONSE_NONE;
    g_signal_connect(dialog, "response", G_CALLBACK(Responded), &response);
    gtk_widget_show(dialog);
    while (response == GTK_RESPONSE_NONE)
        g_main_context_iteration(nullptr, TRUE);
    gtk_widget_destroy(dialog);
    return Answer(response, buttons);
}

// Window thread only: the shape last set.
int g_cursor = IDC_ARROW;

void ApplyCursor() {
    GdkDisplay* display = gdk_display_get_default();
    GdkCursor* shape = gdk_cursor_new_from_name(display, g_cursor == IDC_WAIT ? "wait" : "default");
    for (GtkWidget* top : detail::ToplevelWidgets())
        if (GdkWindow* window = gtk_widget_get_window(top))
            gdk_window_set_cursor(window, shape);
    if (shape)
        g_object_unref(shape);
}

} // namespace

int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, unsigned type) {
    bool shown = false;
    int answer = (type & 0x0F) == MB_YESNO ? IDYES : IDOK;
    if (!Headless())
        answer = static_cast<int>(detail::CallOnWindowThread(
            owner,
            [&]() -> LRESULT {
                shown = detail::EnsureGtk();
                return shown ? ShowGtk(owner, text, caption, type) : answer;
            },
            0));
    machine::LogEvent("messagebox", {{"text", text},
                                     {"caption", caption},
                                     {"type", type},
                                     {"answer", answer},
                                     {"shown", shown}});
    return answer;
}

HCURSOR LoadCursorA(HINSTANCE, int id) {
    return id == IDC_ARROW || id == IDC_WAIT ? reinterpret_cast<HCURSOR>(intptr_t{id}) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    int id = static_cast<int>(reinterpret_cast<intptr_t>(cursor));
    return reinterpret_cast<HCURSOR>(detail::CallOnWindowThread(
        nullptr,
        [id]() -> LRESULT {
            int old = g_cursor;
            if (id == IDC_ARROW || id == IDC_WAIT) {
                g_cursor = id;
                if (detail::EnsureGtk())
                    ApplyCursor();
            }
            return old;
        },
        0));
}

HCURSOR GetCursor() {
    return reinterpret_cast<HCURSOR>(detail::CallOnWindowThread(
        nullptr, []() -> LRESULT { return g_cursor; }, 0));
}

} // namespace win
