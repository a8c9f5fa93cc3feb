#pragma once
// Message boxes: a GTK dialog, and a record in the machine's event log. With QZU_HEADLESS=1
// (or without a display) none is shown and each is answered with OK.
#include "win/types.h"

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

/// Shows a message box (texts in UTF-8) and returns the button pressed.
int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, unsigned type);
/// The program's wide message boxes: the same call, the texts are UTF-8 here too.
inline int MessageBoxW(HWND owner, const std::string& text, const std::string& caption,
                       unsigned type) {
    return MessageBoxA(owner, text, caption, type);
}

} // namespace win
