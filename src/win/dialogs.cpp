#include "win/dialogs.h"

#include "win/machine/machine.h"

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

int ShowGtk(const std::string& text, const std::string& caption, unsigned type) {
    unsigned buttons = type & 0x0F;
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, MessageType(type),
        buttons == MB_YESNO ? GTK_BUTTONS_YES_NO
                            : (buttons == MB_OKCANCEL ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK),
        "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending())
        gtk_main_iteration();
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

} // namespace

int MessageBoxA(HWND, const std::string& text, const std::string& caption, unsigned type) {
    int answer = IDOK;
    bool shown = !Headless() && gtk_init_check(nullptr, nullptr);
    if (shown)
        answer = ShowGtk(text, caption, type);
    else if ((type & 0x0F) == MB_YESNO)
        answer = IDYES;
    machine::LogEvent("messagebox", {{"text", text},
                                     {"caption", caption},
                                     {"type", type},
                                     {"answer", answer},
                                     {"shown", shown}});
    return answer;
}

} // namespace win
