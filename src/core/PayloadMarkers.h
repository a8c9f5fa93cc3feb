#pragma once
// The texts that frame the release appended to the program file. The release packer writes
// them and the extraction looks for them, so both take them from here.
#include <array>
#include <cstddef>
#include <string>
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

// The program's own file must never hold a marker whole: in a program without payload, markers in
// its data after the last option marker would read as one. So the texts are kept masked and are
// unmasked when an extraction runs.
inline constexpr char kMask = 0x5A;

template <size_t N> struct MaskedText {
    std::array<char, N> bytes{};
    constexpr explicit MaskedText(std::string_view text) {
        for (size_t i = 0; i < N; ++i)
            bytes[i] = static_cast<char>(text[i] ^ kMask);
    }
    std::string Text() const {
        // Read at run time, so the compiler cannot fold the texts back into the program's data.
        const volatile char mask = kMask;
        std::string text(bytes.begin(), bytes.end());
        for (char& c : text)
            c = static_cast<char>(c ^ mask);
        return text;
    }
};

inline constexpr MaskedText<kOptionMarker.size()> kMaskedOption(kOptionMarker);
inline constexpr MaskedText<kNoFwCheckMarker.size()> kMaskedNoFwCheck(kNoFwCheckMarker);
inline constexpr MaskedText<kProfileMarker.size()> kMaskedProfile(kProfileMarker);
inline constexpr MaskedText<kStartMarker.size()> kMaskedStart(kStartMarker);
inline constexpr MaskedText<kImageHeader.size()> kMaskedImageHeader(kImageHeader);
inline constexpr MaskedText<kEndMarker.size()> kMaskedEnd(kEndMarker);

} // namespace payload
