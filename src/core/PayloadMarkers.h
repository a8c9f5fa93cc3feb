#pragma once
// The texts that frame the release appended to the program file. The release packer writes
// them and the extraction looks for them, so both take them from here.
#include <cstddef>
#include <string_view>

namespace payload {

/// Opens the option section; its last occurrence in the file is where the payload starts.
inline constexpr std::string_view kOptionMarker = "[NOTSUPPORTFFU_PASSWORDLOCK]";
/// In the option section: the image is taken raw, without its header check.
inline constexpr std::string_view kNoFwCheckMarker = "[NO_FW_CHECK]";
inline constexpr std::string_view kProfileMarker = "[QelUpdater Update Profile]";
inline constexpr std::string_view kStartMarker = "[QelUpdater Update START]";
inline constexpr std::string_view kEndMarker = "[QelUpdater Update END]";
/// First bytes of a checked firmware image.
inline constexpr std::string_view kImageHeader = "FLUF Format";
/// The release file ends on a multiple of this many bytes (zero padding).
inline constexpr size_t kAlignment = 8;

} // namespace payload
