#pragma once
// Where the bootable CD image goes: the user's choice in a save dialog.
#include "win/types.h"

/// Characters of the image path buffer, the zero included.
constexpr int ISO_PATH_BUFFER = 260;

/// Asks for the image's path in the save dialog ("Save ISO file", ISO files, "Firmware.iso")
/// over `owner`. Nonzero when the user confirmed a path, which is then copied into `path` (at
/// most ISO_PATH_BUFFER characters with the zero); 0 leaves `path` as it was. Window thread or
/// any thread: the dialog runs on the window thread.
int ChooseIsoPath(win::HWND owner, char* path);
