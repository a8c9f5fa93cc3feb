#pragma once
// Where the online check keeps the lists it downloads: a private folder of their own in the work
// folder, under names the program chooses, so nothing the server names can take the place of the
// program's own files (the firmware image, the engine, the option file).
#include <string>

/// Paths of the downloads relative to the work folder (m_strTmpPath).
inline constexpr const char* kDownloadsFolder = "Downloads\\";
inline constexpr const char* kIndexDownload = "Downloads\\lista_devices.xml";
inline constexpr const char* kPropertyDownload = "Downloads\\device_properties.xml";

/// Makes the downloads folder for the user alone; false (logged) when it is not such a folder.
bool MakeDownloadsFolder();

/// Removes what an earlier run left behind: its downloads, whole or partial, and the lists older
/// versions kept in the work folder itself. Run at start, once no other copy can be running.
void RemoveEarlierDownloads();
