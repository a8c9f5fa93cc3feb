/*
 * Builds the bytes appended after a program: the option section and profile with CR LF line ends,
 * the start marker, the image, the end marker and zero padding. BuildPayload first checks that
 * each section begins with its marker and that the image passes its header check unless it is raw.
 * It also checks that no section contains a marker the program's extraction splits on. Finally it
 * pads the total length to kAlignment.
 */
#include "Release.h"

#include "FlufImage.h"
#include "core/PayloadMarkers.h"

#include <initializer_list>
#include <string_view>

using namespace payload;

static_assert(kImageHeader == fluf::kMagic, "the program finds images by their header");

namespace {

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The program takes the payload from the last option marker and each section up to the first
// marker of the next one, so these texts inside a section would cut the release apart.
bool NoMarkerInside(std::string_view what, const std::string& name, std::string_view text,
                    size_t from, std::initializer_list<std::string_view> markers,
                    std::string& error) {
    for (std::string_view marker : markers) {
        if (text.find(marker, from) != std::string_view::npos) {
            error = std::string(what) + " " + name + " contains " + Quoted(marker) +
                    ", which would cut the release apart";
            return false;
        }
    }
    return true;
}

// Lines ended in CR LF, the last one included, as the program reads its option and profile rows.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // An LF already preceded by CR is kept as it is, so "a\r\nb\n" becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    // A last line without LF gets CR LF, while empty input stays empty.
    if (!out.empty() && out.back() != '\n')
        out += "\r\n";
    return out;
}

} // namespace

std::optional<std::string> BuildPayload(const ReleaseInputs& in, uint64_t programSize,
                                        std::string& error) {
    std::string options = WithCrLf(in.options);
    std::string profile = WithCrLf(in.profile);
    if (in.image.empty()) {
        error = "image " + in.imageName + " is empty";
        return std::nullopt;
    }
    // rfind at position 0 acts as a prefix test.
    if (options.rfind(kOptionMarker, 0) != 0) {
        error = "option file " + in.optionsName + " does not begin with " + Quoted(kOptionMarker);
        return std::nullopt;
    }
    if (profile.rfind(std::string(kProfileMarker) + "\r\n", 0) != 0) {
        error =
            "profile " + in.profileName + " does not begin with the line " + Quoted(kProfileMarker);
        return std::nullopt;
    }
    if (!in.raw && !fluf::ParseImage(in.image, error)) {
        error =
            "image " + in.imageName + " fails its check (" + error + "); a raw image needs --raw";
        return std::nullopt;
    }
    // The option file is searched from offset 1, so its own leading option marker does not count.
    if (!NoMarkerInside("option file", in.optionsName, options, 1, {kOptionMarker, kProfileMarker},
                        error) ||
        !NoMarkerInside("profile", in.profileName, profile, 0,
                        {kOptionMarker, kStartMarker, kImageHeader}, error) ||
        !NoMarkerInside("image", in.imageName, in.image, 0, {kOptionMarker, kEndMarker}, error))
        return std::nullopt;
    // The marker is added only when it is absent, so a raw release never carries it twice.
    if (in.raw && options.find(kNoFwCheckMarker) == std::string::npos)
        options += std::string(kNoFwCheckMarker) + "\r\n";

    std::string payload =
        options + profile + std::string(kStartMarker) + in.image + std::string(kEndMarker);
    // Pads so that program plus payload is a multiple of kAlignment. For example, with an
    // alignment of 16 and a total of 100 bytes, 12 zeros are added; the outer modulo adds none
    // when the total is already a multiple.
    payload.append((kAlignment - (programSize + payload.size()) % kAlignment) % kAlignment, '\0');
    return payload;
}
