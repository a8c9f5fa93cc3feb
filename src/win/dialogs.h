#pragma once
// Message boxes, the save dialog and the pointer's wait and arrow shapes. A message box is a GTK
// dialog on the window thread, over its owner window; it is also recorded in the machine's event
// log. With QZU_HEADLESS=1 (or without a display) none is shown and each is answered with OK (Yes).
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

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_EXPLORER = 0x00080000;

/// The fields of the save dialog the program sets.
struct OPENFILENAMEA {
    DWORD lStructSize = sizeof(OPENFILENAMEA);
    HWND hwndOwner = nullptr;
    /// Pairs of description and pattern ("ISO File (*.iso)", "*.iso"), each ended by a zero,
    /// with one more zero at the end.
    const char* lpstrFilter = nullptr;
    char* lpstrFile = nullptr; ///< the initial name in, the chosen path out
    DWORD nMaxFile = 0;        ///< characters of lpstrFile, the zero included
    const char* lpstrTitle = nullptr;
    const char* lpstrDefExt = nullptr; ///< added to a name without an extension
    DWORD Flags = 0;
};

/// Environment variable holding the answer of the save dialog under QZU_HEADLESS: the Windows
/// path to give back; unset or empty, the dialog is cancelled.
inline constexpr const char* kSaveDialogAnswer = "QZU_SAVE_DIALOG_ANSWER";

/// Shows a save dialog (a GTK file chooser over its owner, on the window thread, confirming an
/// overwrite when asked to) and returns nonzero when a path was chosen, which is then in
/// lpstrFile as a Windows path with the default extension added. 0 when cancelled, or when the
/// path does not fit nMaxFile (lpstrFile is left as it was). With QZU_HEADLESS=1 nothing is
/// shown and kSaveDialogAnswer answers. Each dialog is recorded in the machine's event log.
BOOL GetSaveFileNameA(OPENFILENAMEA* dialog);

using HCURSOR = void*;
constexpr int IDC_ARROW = 32512;
constexpr int IDC_WAIT = 32514;

/// The system's cursor `id` (IDC_ARROW or IDC_WAIT); null for any other.
HCURSOR LoadCursorA(HINSTANCE module, int id);
/// Gives the pointer that shape over every window of the program; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

} // namespace win
