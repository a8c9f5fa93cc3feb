#pragma once
// What a simulated drive makes of a firmware image, and how a revision it takes is recorded:
// shared by the engine's download and the machine tool's boot-time update, so both read an
// image's revision the same way.
#include "win/machine/profile.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct ImageCheck {
    /// The revision the image brings; empty for an accepted raw image; nullopt when refused.
    std::optional<std::string> revision;
    std::string refusal; ///< why the drive refuses the image; empty when it takes it
};

/// Checks `image` for `drive`: the "FLUF Format" header, length and hash, and the drive's model
/// among the image's; a raw image only for a drive that accepts one.
ImageCheck CheckImage(const win::machine::Drive& drive, std::string_view image);

/// Records `revision` for `drive` in the machine's firmware state: running now, or pending
/// until the next power cycle when `atPowerCycle`. False when the state cannot be saved.
bool ActivateFirmware(const win::machine::Drive& drive, const std::string& revision,
                      bool atPowerCycle);

} // namespace engine
