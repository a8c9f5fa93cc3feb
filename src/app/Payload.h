#pragma once
// The release appended to the program file, and files written from the program's resources.
#include "win/modules.h"

#include <string>

/// The drive engine library travels as this resource of the program.
inline constexpr const char* kEngineResourceType = win::RT_BIN;
inline constexpr int kEngineResourceId = 139;

/// Finds the payload at the end of the program file (m_strExePath) and writes its option
/// section, profile and firmware image to the work folder (m_strTmpPath) as "QelUpdater.cfg",
/// "qelupdater.PRO" and "update.flu". An option section holding "[NO_FW_CHECK]" sets
/// m_bNoFwCheck. True when the image was found and its file written; an output file that cannot
/// be created loses its bytes but does not change the result.
bool extractDataFiles();

/// Writes resource `id` of `type` of the program whole to `targetPath`, replacing a file there.
/// False when the resource cannot be found, loaded or locked, or the file cannot be written.
bool ExtractResource(const char* type, int id, const std::string& targetPath);
