#include "win/browser_address.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <strings.h>
#include <vector>

namespace win {
namespace {

// The host part is empty, so the escaped module path is the address's first path segment.
constexpr const char* kUriStart = "res:///";

bool Unreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Percent-encodes every byte outside the unreserved set, so "a b" becomes "a%20b". Module paths
// also escape '/', keeping the module one segment, while page paths keep it as a separator.
std::string Escape(const std::string& text, bool keepSlash) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (Unreserved(c) || (keepSlash && c == '/')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Gives nullopt when a '%' lacks two hex digits after it: "%41" decodes to one byte, while "%4"
// fails.
std::optional<std::string> Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Rejects empty names, "." and "..", control bytes and both slash kinds, so a segment can only
// name one item.
bool PlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return c < 0x20 || c == 0x7F || c == '\\' || c == '/';
    });
}

bool TypeWord(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_';
    });
}

// Splits on every '/', keeping empty parts: "a/b" gives {"a","b"}, and "a/" gives {"a",""}, whose
// empty part PlainName rejects.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
        parts.push_back(path.substr(start, slash - start));
    parts.push_back(path.substr(start));
    return parts;
}

} // namespace

bool SplitResourceAddress(const std::string& address, std::string& module, std::string& page) {
    if (address.size() < 6 || strncasecmp(address.c_str(), "res://", 6) != 0)
        return false;
    size_t slash = address.find('/', 6);
    if (slash == std::string::npos)
        return false;
    module = address.substr(6, slash - 6);
    page = address.substr(slash + 1);
    return !module.empty() && !page.empty();
}

std::string ModuleUriPrefix(const std::string& module) {
    return kUriStart + Escape(module, false) + "/";
}

std::string EscapeUriPath(const std::string& path) {
    return Escape(path, true);
}

bool ParseResourceUri(const std::string& uri, const std::string& modulePath, ResourceName& out) {
    if (uri.rfind(kUriStart, 0) != 0)
        return false;
    std::string rest = uri.substr(std::string(kUriStart).size());
    // The query and the fragment take no part in finding the resource.
    rest = rest.substr(0, rest.find_first_of("?#"));
    size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return false;
    auto module = Unescape(rest.substr(0, slash));
    auto path = Unescape(rest.substr(slash + 1));
    if (!module || !path)
        return false;
    std::vector<std::string> parts = Segments(*path);
    // The templates' "../IMG/x.png" climbs out of the module's segment and lands on
    // "res:///IMG/x.png". A module segment is a whole path, never a bare word, and the page has
    // only its own module: the word is a resource type of that module.
    if (parts.size() == 1 && TypeWord(*module) && PlainName(parts[0])) {
        out.type = Upper(*module);
        out.name = Upper(parts[0]);
        return true;
    }
    // Any other module is refused, so only the running program's resources are served.
    if (strcasecmp(module->c_str(), modulePath.c_str()) != 0)
        return false;
    // At most two segments. "main.htm" gives type HTML and name MAIN.HTM, while "img/logo.png"
    // gives type IMG and name LOGO.PNG.
    if (parts.size() > 2 || !std::all_of(parts.begin(), parts.end(), PlainName))
        return false;
    out.type = parts.size() == 1 ? "HTML" : Upper(parts[0]);
    out.name = Upper(parts.back());
    return true;
}

std::string ContentTypeOf(const std::string& name) {
    static const std::map<std::string, std::string> types = {
        {"HTML", "text/html; charset=utf-8"},
        {"HTM", "text/html; charset=utf-8"},
        {"CSS", "text/css; charset=utf-8"},
        {"JS", "text/javascript; charset=utf-8"},
        {"PNG", "image/png"},
        {"GIF", "image/gif"},
        {"JPG", "image/jpeg"},
        {"SVG", "image/svg+xml"},
        {"ICO", "image/x-icon"},
    };
    // The extension after the last dot is upper-cased: "LOGO.PNG" gives image/png, and a name with
    // no dot or an unknown extension gives application/octet-stream.
    size_t dot = name.rfind('.');
    auto it = dot == std::string::npos ? types.end() : types.find(Upper(name.substr(dot + 1)));
    return it == types.end() ? "application/octet-stream" : it->second;
}

} // namespace win
