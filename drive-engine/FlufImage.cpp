/*
 * Writes and reads FLUF firmware images. BuildImage lays out CRLF-ended header lines, a blank line
 * and the payload. ParseImage finds that blank line and reads the key=value lines after the magic
 * line. It then checks the payload's length and SHA-256 against the header, hashing through the
 * same Sha256Hex, so both sides use one hex form.
 */
#include "FlufImage.h"

#include <openssl/evp.h>

namespace fluf {

std::string Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // For SHA-256, size comes back as 32, so the loop yields 64 hex digits, the count ParseImage
    // requires.
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High nibble first: a byte 0xa5 becomes "a5".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string BuildImage(const std::vector<std::string>& models, const std::string& revision,
                       std::string_view payload) {
    std::string joined;
    for (const auto& m : models)
        joined += (joined.empty() ? "" : ";") + m;
    std::string image = std::string(kMagic) + " 1\r\n";
    image += "models=" + joined + "\r\n";
    image += "revision=" + revision + "\r\n";
    image += "length=" + std::to_string(payload.size()) + "\r\n";
    image += "sha256=" + Sha256Hex(payload) + "\r\n\r\n";
    image.append(payload);
    return image;
}

std::optional<Header> ParseImage(std::string_view image, std::string& error) {
    if (image.substr(0, kMagic.size()) != kMagic) {
        error = "no \"FLUF Format\" header";
        return std::nullopt;
    }
    size_t end = image.find("\r\n\r\n");
    // The first blank line ends the header; a header reaching past 64 KiB is refused.
    if (end == std::string_view::npos || end > 64 * 1024) {
        error = "header without its closing empty line";
        return std::nullopt;
    }
    Header h;
    bool haveLength = false;
    std::string_view lines = image.substr(0, end);
    // Starting at the first CRLF skips the magic line, so the format number after it is never
    // read.
    size_t pos = lines.find("\r\n");
    while (pos != std::string_view::npos) {
        size_t next = lines.find("\r\n", pos + 2);
        std::string_view line = lines.substr(
            pos + 2, next == std::string_view::npos ? std::string_view::npos : next - pos - 2);
        pos = next;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string key(line.substr(0, eq));
        std::string value(line.substr(eq + 1));
        if (key == "models") {
            size_t start = 0;
            // Empty pieces are dropped: "A;;B;" gives {"A","B"}; repeated models lines add up,
            // while other repeated keys keep their last value.
            while (start <= value.size()) {
                size_t semi = value.find(';', start);
                std::string model = value.substr(
                    start, semi == std::string::npos ? std::string::npos : semi - start);
                if (!model.empty())
                    h.models.push_back(model);
                if (semi == std::string::npos)
                    break;
                start = semi + 1;
            }
        } else if (key == "revision") {
            h.revision = value;
        } else if (key == "length") {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                value.size() > 18) {
                error = "bad payload length";
                return std::nullopt;
            }
            h.length = std::stoull(value);
            haveLength = true;
        } else if (key == "sha256") {
            h.sha256 = value;
        }
    }
    // The sha256 is later compared as text, so upper-case hex digits fail even when the hash is
    // right.
    if (h.models.empty() || h.revision.empty() || !haveLength || h.sha256.size() != 64) {
        error = "header lacks models, revision, length or sha256";
        return std::nullopt;
    }
    // Everything after the blank line is payload, and its size must equal the stated length
    // exactly.
    std::string_view payload = image.substr(end + 4);
    if (payload.size() != h.length) {
        error = "payload is " + std::to_string(payload.size()) + " bytes, header says " +
                std::to_string(h.length);
        return std::nullopt;
    }
    if (Sha256Hex(payload) != h.sha256) {
        error = "payload SHA-256 does not match the header";
        return std::nullopt;
    }
    return h;
}

} // namespace fluf
