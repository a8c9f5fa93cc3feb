/*
 * Shows the save dialog for the image path and copies the confirmed path out to the caller.
 */
#include "boot/IsoPath.h"

#include "win/dialogs.h"

#include <cstring>

int ChooseIsoPath(win::HWND owner, char* path) {
    // Filter pairs end with an extra zero; the literal's own terminator supplies that last one.
    static constexpr char kFilter[] = "ISO File (*.iso)\0*.iso\0";
    // Starts as the suggested name; the dialog writes the chosen path here, so `path` is touched
    // only on confirmation.
    char chosen[ISO_PATH_BUFFER] = "Firmware.iso";
    win::OPENFILENAMEA dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = kFilter;
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = ISO_PATH_BUFFER;
    dialog.lpstrTitle = "Save ISO file";
    dialog.lpstrDefExt = "iso";
    dialog.Flags = win::OFN_EXPLORER | win::OFN_PATHMUSTEXIST | win::OFN_HIDEREADONLY |
                   win::OFN_OVERWRITEPROMPT;
    int result = win::GetSaveFileNameA(&dialog);
    if (result)
        std::memcpy(path, chosen, std::strlen(chosen) + 1);
    return result;
}
