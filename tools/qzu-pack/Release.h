#pragma once
// The release appended to a program: option section, profile, start marker, image, end marker
// and zero padding, checked so that the program's extraction gives the inputs back.
#include <cstdint>
#include <optional>
#include <string>

struct ReleaseInputs {
    std::string options; ///< option file; its lines may end in LF or CR LF
    std::string profile; ///< profile; its lines may end in LF or CR LF
    std::string image;   ///< firmware image, any bytes
    bool raw = false;    ///< image without header check: the option section gets "[NO_FW_CHECK]"
    std::string optionsName, profileName, imageName; ///< file names for messages
};

/// The bytes to append behind a program of `programSize` bytes, or nullopt with a one-line
/// reason in `error`.
std::optional<std::string> BuildPayload(const ReleaseInputs& in, uint64_t programSize,
                                        std::string& error);
