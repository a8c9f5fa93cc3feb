#pragma once
// The machine's network as the profile states it: whether the machine is online ("internet"),
// where host names lead ("network.hosts", like a hosts file, so a URL of the vendor server can
// reach a local test server) and which certificate authorities it trusts ("network.trusted_ca",
// like a certificate store).
#include <string>
#include <vector>

namespace win::machine {

/// One hosts entry: connections to `host` (on `port`, or on any port when 0) go to `address`
/// (on `addressPort`, or on the URL's port when 0) instead of what the name server says.
struct HostMapping {
    std::string host; ///< lower case
    int port = 0;
    std::string address; ///< an IPv4 literal, or an IPv6 literal in brackets
    int addressPort = 0;
};

struct NetworkFacts {
    std::vector<HostMapping> hosts;
    /// PEM file of the authorities the machine trusts, relative to the machine folder; empty: the
    /// host system's store.
    std::string trustedCa;
};

class Machine;

/// Reads a hosts entry from its key ("name" or "name:port") and value ("IPv4[:port]" or
/// "[IPv6][:port]"). Returns "" or what is wrong with it.
std::string ParseHostMapping(const std::string& key, const std::string& value, HostMapping& out);

/// Host path of the PEM file the machine trusts; empty when it uses the host system's store.
std::string TrustedCaHostPath(const Machine& machine);

} // namespace win::machine
