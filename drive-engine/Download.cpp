/*
 * Runs one firmware download to a simulated drive and records it. DownloadMicrocode logs the
 * request, hands it to Download and writes the result to the machine's event log whatever it is.
 * Download rejects in a fixed order: drive not updatable, mode not allowed, image unreadable,
 * image refused by CheckImage, drive set to refuse, transfer failed. Only after all of these does
 * it move the drive to the image's revision.
 */
#include "Download.h"

#include "EngineLog.h"
#include "FirmwareImageCheck.h"
#include "win/machine/host_file.h"
#include "win/machine/host_path.h"
#include "win/machine/machine.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace engine {
namespace {

// An empty host path means the Windows path maps to nothing on the host, which the caller reports
// as kImageUnreadable.
std::optional<std::string> ReadImage(const std::string& imagePath) {
    std::string host = win::machine::HostPathOf(*win::machine::Current(), imagePath);
    if (host.empty())
        return std::nullopt;
    return win::machine::ReadHostFile(host);
}

// 0, 10, ... 100; a drive set to fail stops at its percentage.
std::vector<int> ProgressPoints(int failAtPercent) {
    std::vector<int> points;
    for (int value = 0; value <= 100; value += 10) {
        // With failAtPercent 35 the points are 0, 10, 20, 30, 35; with 0 only 0; with any negative
        // value all eleven points up to 100.
        if (failAtPercent >= 0 && value >= failAtPercent) {
            points.push_back(failAtPercent);
            break;
        }
        points.push_back(value);
    }
    return points;
}

bool Transfer(const win::machine::Drive& drive, ProgressFunction progress, void* context) {
    std::vector<int> points = ProgressPoints(drive.failure.failAtPercent);
    for (size_t i = 0; i < points.size(); ++i) {
        // There is no pause before the first point, so eleven points give ten pauses of paceMs.
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(drive.paceMs));
        if (progress)
            progress(context, points[i]);
    }
    // A drive set to fail still reports every point up to its percentage before this returns
    // false.
    return drive.failure.failAtPercent < 0;
}

int Download(const win::machine::Drive& drive, const std::string& imagePath, uint8_t mode,
             ProgressFunction progress, void* context) {
    if (!drive.supported || !drive.inSystemUpdate)
        return kNotUpdatable;
    // Mode 0x0E is accepted only for a drive that offers it.
    if (mode != kModeImmediate && mode != kModeMixed &&
        !(mode == kModeNextPowerCycle && drive.mode0E))
        return kModeRefused;
    auto image = ReadImage(imagePath);
    if (!image)
        return kImageUnreadable;
    ImageCheck check = CheckImage(drive, *image);
    if (!check.revision) {
        Log("download: %s", check.refusal.c_str());
        return kImageRejected;
    }
    const std::string& revision = *check.revision;
    if (drive.failure.refuse)
        return kDriveRefused;
    if (!Transfer(drive, progress, context))
        return kTransferFailed;
    // An empty revision comes from a raw image, so nothing is activated and the drive keeps
    // reporting its current revision.
    if (drive.failure.keepOldRevision || revision.empty())
        return kDownloadOk;
    return ActivateFirmware(drive, revision, mode == kModeNextPowerCycle) ? kDownloadOk
                                                                          : kStateNotSaved;
}

} // namespace

int DownloadMicrocode(const win::machine::Drive& drive, const std::string& imagePath, uint8_t mode,
                      ProgressFunction progress, void* context) {
    Log("download: %s to %s in mode 0x%02X", imagePath.c_str(), drive.serial.c_str(), mode);
    int result = Download(drive, imagePath, mode, progress, context);
    win::machine::LogEvent(
        "firmware_download",
        {{"serial", drive.serial}, {"mode", mode}, {"image", imagePath}, {"result", result}});
    return result;
}

} // namespace engine
