#pragma once
// A firmware download to one simulated drive: image check, progress, outcome.
#include "win/machine/profile.h"

#include <cstdint>
#include <string>

namespace engine {

using ProgressFunction = void (*)(void* context, int progress);

constexpr uint8_t kModeImmediate = 0x03;
constexpr uint8_t kModeNextPowerCycle = 0x0E;
constexpr uint8_t kModeMixed = 0xF3;

/// Results of a download; the program treats every nonzero one as failure.
enum DownloadResult {
    kDownloadOk = 0,
    kNoSelection = -1,
    kNotUpdatable = -2,    ///< the drive cannot be updated from Windows
    kModeRefused = -3,     ///< unknown mode, or 0x0E for a drive without it
    kImageUnreadable = -4, ///< no file at the image path
    kImageRejected = -5,   ///< bad header, length or hash, another model, or raw when not allowed
    kDriveRefused = -6,
    kTransferFailed = -7,
    kStateNotSaved = -8, ///< the drive took the image but its new firmware could not be recorded
};

/// Sends the image at `imagePath` (a Windows path on the current machine) to `drive`. Progress
/// goes to `progress(context, value)` from 0 to 100 with the drive's pace between calls; a
/// drive set to fail does so as its profile says. The new revision runs at once for modes 0x03
/// and 0xF3 and after the next power cycle for 0x0E. A raw image names no revision, so the
/// drive keeps reporting the one it has. Each call is recorded in the machine's event log
/// ("firmware_download": serial, mode, image, result).
int DownloadMicrocode(const win::machine::Drive& drive, const std::string& imagePath, uint8_t mode,
                      ProgressFunction progress, void* context);

} // namespace engine
