/*
 * Reads one hosts entry of the profile's network section and locates the trusted certificate file.
 * ParseHostMapping splits the key at its first colon into a lower-cased host name and an optional
 * port. It then reads the value as a bracketed IPv6 or a bare IPv4 literal with an optional port,
 * checking the address with inet_pton and both ports with ReadPort. The first problem ends parsing
 * with a message that ReadNetwork in profile.cpp turns into a field error. TrustedCaHostPath joins
 * the profile's relative file name to the machine folder.
 */
#include "win/machine/network.h"

#include "win/machine/machine.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <charconv>

namespace win::machine {
namespace {

// "" or ":port" after the host part; false for anything else.
bool ReadPort(const std::string& text, size_t from, int& port) {
    // Reset first, so an absent port reads as 0.
    port = 0;
    if (from == text.size())
        return true;
    if (text[from] != ':' || from + 1 == text.size())
        return false;
    const char* first = text.data() + from + 1;
    const char* last = text.data() + text.size();
    // end == last rejects trailing text, and the range check rejects zero, negatives and values
    // above 65535. For example, ":8080" gives 8080, while ":0", ":70000" and ":80x" fail.
    auto [end, ec] = std::from_chars(first, last, port);
    return ec == std::errc() && end == last && port > 0 && port <= 65535;
}

bool IsHostName(const std::string& name) {
    // At most 253 characters, of letters, digits, '-' and '.' only, and not starting with '.' or
    // '-'.
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

bool IsAddress(const std::string& address, int family) {
    // Sixteen bytes hold an IPv6 address; inet_pton returns 1 only for a valid literal of the
    // given family.
    unsigned char bytes[16];
    return ::inet_pton(family, address.c_str(), bytes) == 1;
}

} // namespace

std::string ParseHostMapping(const std::string& key, const std::string& value, HostMapping& out) {
    size_t colon = key.find(':');
    // Without a colon, substr takes the whole key, and the min below starts ReadPort at the end,
    // meaning no port.
    out.host = key.substr(0, colon);
    std::transform(out.host.begin(), out.host.end(), out.host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // For example, "Example.com:443" gives host "example.com" and port 443.
    if (!IsHostName(out.host) || !ReadPort(key, std::min(colon, key.size()), out.port))
        return "expected a host name, optionally with :port";
    const char* const valueProblem =
        "expected an IP address (IPv6 in brackets), optionally with :port";
    if (value.starts_with('[')) {
        size_t close = value.find(']');
        if (close == std::string::npos || !IsAddress(value.substr(1, close - 1), AF_INET6))
            return valueProblem;
        // For example, "[::1]:8443" keeps the brackets, giving address "[::1]" and port 8443.
        out.address = value.substr(0, close + 1);
        return ReadPort(value, close + 1, out.addressPort) ? "" : valueProblem;
    }
    size_t valueColon = std::min(value.find(':'), value.size());
    out.address = value.substr(0, valueColon);
    if (!IsAddress(out.address, AF_INET) || !ReadPort(value, valueColon, out.addressPort))
        return valueProblem;
    return "";
}

std::string TrustedCaHostPath(const Machine& machine) {
    const std::string& file = machine.profile.network.trustedCa;
    // No check here; ReadNetwork already refused absolute paths and "..".
    return file.empty() ? "" : machine.folder + "/" + file;
}

} // namespace win::machine
