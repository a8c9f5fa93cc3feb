/*
 * Shows message boxes and the save dialog with GTK, answers them from the environment when
 * headless, and tracks the pointer's shape. Each public call hands its work to the window thread
 * through detail::CallOnWindowThread. There, EnsureGtk decides whether a dialog can appear at all,
 * and ShowGtk or ChooseSavePath builds a modal GTK dialog and spins the main context until its
 * "response" signal writes into a local slot. Message boxes and save dialogs are logged with
 * machine::LogEvent whether or not anything was shown. g_cursor is only touched inside
 * window-thread calls, so SetCursor and GetCursor see the same value without a lock.
 */
#include "win/dialogs.h"

#include "win/machine/machine.h"
#include "win/paths.h"
#include "win/window_internal.h"
#include "win/window_thread.h"

#include <cstdlib>
#include <cstring>
#include <gtk/gtk.h>
#include <string>
#include <utility>
#include <vector>

namespace win {
namespace {

// Only the exact value "1" counts; "true", "yes" or "0" all leave dialogs on.
bool Headless() {
    const char* h = std::getenv("QZU_HEADLESS");
    return h && std::strcmp(h, "1") == 0;
}

// The icon lives in bits 4 to 7 of the type, so MB_ICONERROR | MB_YESNO (0x14) masks to 0x10 and
// gives an error dialog. MB_ICONINFORMATION (0x40) and no icon at all both fall to the info
// default.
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

// Any response that is not Yes, No or OK (Cancel, or a dialog closed from its frame) becomes the
// negative choice of the button set: No for MB_YESNO, Cancel for MB_OKCANCEL, OK for a lone OK
// button.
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

// `slot` points at the caller's local `response`. That local stays alive because the caller keeps
// looping until this handler has written it.
void Responded(GtkDialog*, gint response, gpointer slot) {
    *static_cast<gint*>(slot) = response;
}

// Window thread. The loop below serves what other threads send meanwhile, as a message box's
// own loop does.
int ShowGtk(HWND owner, const std::string& text, const std::string& caption, unsigned type) {
    // The low nibble picks the buttons. Values other than MB_YESNO and MB_OKCANCEL get a single OK
    // button.
    unsigned buttons = type & 0x0F;
    GtkWidget* parent = owner ? detail::WidgetOf(owner) : nullptr;
    GtkWidget* top = parent ? gtk_widget_get_toplevel(parent) : nullptr;
    // The "%s" format keeps a percent sign in `text` from being read as a conversion.
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_DIALOG_MODAL, MessageType(type),
        buttons == MB_YESNO ? GTK_BUTTONS_YES_NO
                            : (buttons == MB_OKCANCEL ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK),
        "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gint response = GTK_RESPONSE_NONE;
    g_signal_connect(dialog, "response", G_CALLBACK(Responded), &response);
    gtk_widget_show(dialog);
    // Each iteration blocks for the next event and dispatches it, including work other threads
    // post. The box therefore stays responsive until a button or a close sets `response`.
    while (response == GTK_RESPONSE_NONE)
        g_main_context_iteration(nullptr, TRUE);
    gtk_widget_destroy(dialog);
    return Answer(response, buttons);
}

// The description and pattern pairs of a filter list.
std::vector<std::pair<std::string, std::string>> FilterPairs(const char* filter) {
    // Each string is read up to its zero. A description whose next byte is zero has no pattern and
    // ends the list. Example: "ISO File (*.iso)\0*.iso\0\0" gives one pair, after which `filter`
    // rests on the final zero. A null filter gives no pairs.
    std::vector<std::pair<std::string, std::string>> pairs;
    while (filter && *filter) {
        std::string name = filter;
        filter += name.size() + 1;
        if (!*filter)
            break;
        std::string pattern = filter;
        filter += pattern.size() + 1;
        pairs.emplace_back(name, pattern);
    }
    return pairs;
}

// Window thread. The chosen path as a Windows path; empty when cancelled.
std::string ChooseSavePath(const OPENFILENAMEA& d, const std::string& initialName) {
    GtkWidget* parent = d.hwndOwner ? detail::WidgetOf(d.hwndOwner) : nullptr;
    GtkWidget* top = parent ? gtk_widget_get_toplevel(parent) : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        d.lpstrTitle ? d.lpstrTitle : "Save As", GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
        GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
        nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Of the dialog flags, only OFN_OVERWRITEPROMPT is read here.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, (d.Flags & OFN_OVERWRITEPROMPT) != 0);
    gtk_file_chooser_set_create_folders(chooser, FALSE);
    for (const auto& [name, pattern] : FilterPairs(d.lpstrFilter)) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, name.c_str());
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    // An empty initial name leaves the chooser's own default name field.
    if (!initialName.empty())
        gtk_file_chooser_set_current_name(chooser, initialName.c_str());
    gint response = GTK_RESPONSE_NONE;
    g_signal_connect(dialog, "response", G_CALLBACK(Responded), &response);
    gtk_widget_show(dialog);
    while (response == GTK_RESPONSE_NONE)
        g_main_context_iteration(nullptr, TRUE);
    std::string chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        // The filename can come back null, which leaves `chosen` empty just as a cancel would.
        if (gchar* host = gtk_file_chooser_get_filename(chooser)) {
            chosen = FromHostPath(host);
            g_free(host);
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

std::string WithDefaultExtension(std::string path, const char* extension) {
    // When there is no separator, find_last_of returns npos, and npos + 1 wraps to 0, so the whole
    // path is the name. Only a dot after the last separator counts. With extension "iso",
    // "E:\out.d\disk" becomes "E:\out.d\disk.iso" and "E:\out\disk.img" stays as it is.
    size_t name = path.find_last_of("\\/") + 1;
    if (extension && *extension && path.find('.', name) == std::string::npos)
        path += std::string(".") + extension;
    return path;
}

// Window thread only: the shape last set.
int g_cursor = IDC_ARROW;

// Only toplevels that already have a GdkWindow get the shape; unrealized ones are skipped.
void ApplyCursor() {
    GdkDisplay* display = gdk_display_get_default();
    GdkCursor* shape = gdk_cursor_new_from_name(display, g_cursor == IDC_WAIT ? "wait" : "default");
    for (GtkWidget* top : detail::ToplevelWidgets())
        if (GdkWindow* window = gtk_widget_get_window(top))
            gdk_window_set_cursor(window, shape);
    // Drops this function's reference once the windows have been given the cursor.
    if (shape)
        g_object_unref(shape);
}

} // namespace

int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, unsigned type) {
    bool shown = false;
    // This preset (Yes for MB_YESNO, else OK) is the answer whenever no dialog appears, whether
    // headless or because EnsureGtk fails.
    int answer = (type & 0x0F) == MB_YESNO ? IDYES : IDOK;
    if (!Headless())
        answer = static_cast<int>(detail::CallOnWindowThread(
            owner,
            [&]() -> LRESULT {
                shown = detail::EnsureGtk();
                return shown ? ShowGtk(owner, text, caption, type) : answer;
            },
            0));
    // Logged in every case; `shown` tells a real dialog from a preset answer.
    machine::LogEvent("messagebox", {{"text", text},
                                     {"caption", caption},
                                     {"type", type},
                                     {"answer", answer},
                                     {"shown", shown}});
    return answer;
}

BOOL GetSaveFileNameA(OPENFILENAMEA* d) {
    // No buffer, or a zero capacity, fails at once, without a log entry.
    if (!d || !d->lpstrFile || d->nMaxFile == 0)
        return 0;
    // strnlen bounded by nMaxFile keeps an unterminated buffer from being read past its end.
    const std::string initial(d->lpstrFile, strnlen(d->lpstrFile, d->nMaxFile));
    bool shown = false;
    std::string chosen;
    if (Headless()) {
        const char* answer = std::getenv(kSaveDialogAnswer);
        chosen = answer ? answer : "";
    } else {
        detail::CallOnWindowThread(
            d->hwndOwner,
            [&]() -> LRESULT {
                shown = detail::EnsureGtk();
                if (shown)
                    chosen = ChooseSavePath(*d, initial);
                return 0;
            },
            0);
    }
    // The extension is added before the fit check, so its length counts against nMaxFile.
    if (!chosen.empty())
        chosen = WithDefaultExtension(chosen, d->lpstrDefExt);
    // The test is strict to leave room for the zero: nMaxFile 10 holds at most 9 characters. An
    // empty answer counts as fitting but still returns 0.
    bool fits = chosen.size() < d->nMaxFile;
    if (!chosen.empty() && fits)
        std::memcpy(d->lpstrFile, chosen.c_str(), chosen.size() + 1);
    machine::LogEvent("savedialog", {{"title", d->lpstrTitle ? d->lpstrTitle : ""},
                                     {"initial", initial},
                                     {"answer", chosen},
                                     {"fits", fits},
                                     {"shown", shown}});
    return !chosen.empty() && fits;
}

HCURSOR LoadCursorA(HINSTANCE, int id) {
    // The handle is the id itself cast to a pointer; SetCursor casts it back.
    return id == IDC_ARROW || id == IDC_WAIT ? reinterpret_cast<HCURSOR>(intptr_t{id}) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    int id = static_cast<int>(reinterpret_cast<intptr_t>(cursor));
    return reinterpret_cast<HCURSOR>(detail::CallOnWindowThread(
        nullptr,
        [id]() -> LRESULT {
            int old = g_cursor;
            // An unknown handle, null included, leaves the shape alone but still returns the
            // previous one. g_cursor is updated even without GTK, so GetCursor reports the
            // requested shape.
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
