#pragma once
// Firmware images of our releases: the header "FLUF Format" followed by key=value lines, an
// empty line, then the payload.
//
//   FLUF Format 1\r\n
//   models=Qelvari QX500 256GB;Qelvari QX500 512GB\r\n
//   revision=R0200000\r\n
//   length=278528\r\n
//   sha256=<64 hex digits of the payload>\r\n
//   \r\n
//   <payload>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fluf {

inline constexpr std::string_view kMagic = "FLUF Format";

struct Header {
    std::vector<std::string> models; ///< model texts the image is for
    std::string revision;            ///< revision the drive reports after the update
    uint64_t length = 0;             ///< payload bytes
    std::string sha256;              ///< lower-case hex of the payload's SHA-256
};

/// Lower-case hex SHA-256 of `data`.
std::string Sha256Hex(std::string_view data);

/// Builds a whole image from its models, revision and payload.
std::string BuildImage(const std::vector<std::string>& models, const std::string& revision,
                       std::string_view payload);

/// Reads and checks an image: header present and well formed, payload length and SHA-256 as
/// stated. On failure returns nullopt and a one-line reason in `error`.
std::optional<Header> ParseImage(std::string_view image, std::string& error);

} // namespace fluf
