/*
 * Checks whether an in-system transfer can work, without touching the drive. TransferRefusal tries
 * the record's flags, then the download mode, then the image, and returns the first refusal text.
 * The image file is read only once the cheaper checks pass.
 */
#include "update/TransferCheck.h"

#include "FlufImage.h"
#include "core/UpdaterInfo.h"
#include "engine/CDevice.h"
#include "update/DownloadMode.h"
#include "util/Files.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

std::string ModeRefusal(const DriveRecord& drive, uint8_t mode) {
    if (mode == DOWNLOAD_MODE_NORMAL || mode == DOWNLOAD_MODE_MIXED)
        return "";
    // The next-power-cycle mode needs the drive to report mode0E. Every mode other than normal and
    // mixed is refused, with its number in the text.
    if (mode == DOWNLOAD_MODE_NEXT_POWER_CYCLE && drive.mode0E)
        return "";
    char text[64];
    std::snprintf(text, sizeof text, "the drive does not take download mode 0x%02x", mode);
    return text;
}

std::string ImageRefusal(const std::string& model, const std::string& imagePath) {
    const std::string image = ReadFileToString(imagePath);
    // An empty file reads the same as one that cannot be opened.
    if (image.empty())
        return imagePath + ": the image cannot be read";
    // With the header check off, only a headerless image passes unchecked. An image that has the
    // header is still parsed and matched to the model.
    if (image.compare(0, fluf::kMagic.size(), fluf::kMagic) != 0)
        return g_UpdaterInfo.m_bNoFwCheck ? "" : imagePath + ": no \"FLUF Format\" header";
    std::string error;
    std::optional<fluf::Header> header = fluf::ParseImage(image, error);
    if (!header)
        return imagePath + ": " + error;
    if (std::find(header->models.begin(), header->models.end(), model) == header->models.end())
        return imagePath + ": the image is not for " + model;
    return "";
}

} // namespace

std::string TransferRefusal(const DriveRecord& drive, const std::string& imagePath, uint8_t mode) {
    if (!drive.supported)
        return "the drive engine cannot update this drive";
    if (!(drive.updateFlags & UPDATE_FLAG_IN_SYSTEM))
        return "the drive's firmware cannot be updated from Windows";
    if (std::string refusal = ModeRefusal(drive, mode); !refusal.empty())
        return refusal;
    return ImageRefusal(RecordText(drive.model), imagePath);
}
