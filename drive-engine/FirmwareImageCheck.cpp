/*
 * Decides whether a simulated drive takes a firmware image and records the revision it takes.
 * Images without the FLUF magic take the raw path, and all others go through fluf::ParseImage and
 * a model match.
 */
#include "FirmwareImageCheck.h"

#include "FlufImage.h"
#include "win/machine/drive_firmware.h"

#include <algorithm>

namespace engine {

ImageCheck CheckImage(const win::machine::Drive& drive, std::string_view image) {
    if (!image.starts_with(fluf::kMagic)) {
        if (!drive.acceptsRawImage)
            return {std::nullopt, "raw image refused by " + drive.model};
        return {std::string(), ""};
    }
    std::string error;
    auto header = fluf::ParseImage(image, error);
    if (!header)
        return {std::nullopt, error};
    // Exact text comparison: the drive's model must equal one of the header's models character for
    // character.
    if (std::find(header->models.begin(), header->models.end(), drive.model) ==
        header->models.end())
        return {std::nullopt, "image is not for " + drive.model};
    return {header->revision, ""};
}

bool ActivateFirmware(const win::machine::Drive& drive, const std::string& revision,
                      bool atPowerCycle) {
    return win::machine::ChangeDriveFirmware([&](win::machine::DriveFirmwareState& state) {
        auto& firmware = state[drive.serial];
        // A power-cycle activation leaves the running revision as it is, while an immediate one
        // also drops any pending revision.
        if (atPowerCycle) {
            firmware.pending = revision;
        } else {
            firmware.revision = revision;
            firmware.pending.clear();
        }
    });
}

} // namespace engine
