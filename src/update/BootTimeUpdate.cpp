// The preparation of a boot-time update for one drive.
#include "boot/UpdateFiles.h"
#include "core/UpdaterInfo.h"
#include "update/FirmwareUpdate.h"
#include "util/DebugTrace.h"

FirmwareUpdate::FirmwareUpdate() {
    bootEntry.removeUpdateFiles = RemoveFirmwareUpdateFiles;
}

int FirmwareUpdate::ProceedUpdateBzImage(const std::string& firmwarePath,
                                         const std::string& command) {
    DebugTrace("%s - ProceedUpdateBzImage(%s, %s)\r\n", "FirmwareUpdate", firmwarePath.c_str(),
               command.c_str());
    // Extraction into the system root comes first: when it fails, 0 is returned before any boot
    // entry exists.
    if (!ExtractAllUpdateFiles(0, g_UpdaterInfo.m_strSystemRoot, command, firmwarePath, nullptr,
                               nullptr))
        return 0;
    // The entry is made only once every file is placed; its boolean result becomes 1 or 0.
    return bootEntry.CreateBootEntry("Qelvari ZOD Urizavu") ? 1 : 0;
}
