// Fuzzes the reader of the machine's hosts entries (the profile's "network.hosts"): the input cut
// at its first NUL is a key and a value. An accepted entry is a lower-case host name, ports in
// range and an address literal, so the connect rule made of it holds nothing else.
#include "win/machine/network.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsHostNameText(const std::string& host) {
    if (host.empty())
        return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}

bool IsAddressText(const std::string& address) {
    unsigned char bytes[16];
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        return ::inet_pton(AF_INET6, address.substr(1, address.size() - 2).c_str(), bytes) == 1;
    return ::inet_pton(AF_INET, address.c_str(), bytes) == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t cut = std::min(input.find('\0'), input.size());
    std::string key(input.substr(0, cut));
    std::string value(cut < input.size() ? input.substr(cut + 1) : std::string_view());
    win::machine::HostMapping mapping;
    std::string problem = win::machine::ParseHostMapping(key, value, mapping);
    if (!problem.empty())
        return 0;
    if (!IsHostNameText(mapping.host) || !IsAddressText(mapping.address) || mapping.port < 0 ||
        mapping.port > 65535 || mapping.addressPort < 0 || mapping.addressPort > 65535)
        std::abort();
    return 0;
}
