#pragma once
// Message boxes and the pointer's wait and arrow shapes. A message box is a GTK dialog on the
// window thread, over its owner window; it is also recorded in the machine's event log. With
// QZU_HEADLESS=1 (or without a display) none is shown and each is answered with OK (Yes).
#include "win/window.h"

#include <string>

namespace win {

constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

/// Shows a message box (texts in UTF-8) and returns the button pressed. From any thread: the box
/// always runs on the window thread, which meanwhile goes on serving messages sent by other
/// threads; the calling thread waits. 0 when the owner window goes away before it was answered.
int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, unsigned type);
/// The program's wide message boxes: the same call, the texts are UTF-8 here too.
inline int MessageBoxW(HWND owner, const std::string& text, const std::string& caption,
                       unsigned type) {
    return MessageBoxA(owner, text, caption, type);
}

using HCURSOR = void*;
constexpr int IDC_ARROW = 32512;
constexpr int IDC_WAIT = 32514;

/// The system's cursor `id` (IDC_ARROW or IDC_WAIT); null for any other.
HCURSOR LoadCursorA(HINSTANCE module, int id);
/// Gives the pointer that shape over every window of the program; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

} // namespace win
