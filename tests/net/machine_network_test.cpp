// The network section of a machine profile: hosts entries and the trusted authority, with
// faults named by field.
#include "win/machine/profile.h"

#include "support/TestMachine.h"
#include <gtest/gtest.h>

namespace {

struct NetworkCase {
    const char* name;
    const char* network; // JSON of the "network" member
    const char* error;   // "" when the profile is valid
};

TEST(MachineNetwork, HostsEntriesAndTrustedAuthority) {
    const NetworkCase cases[] = {
        {"name to address", R"({"hosts": {"WWW.Qelvari.Example": "127.0.0.1"}})", ""},
        {"name and port to address and port",
         R"({"hosts": {"www.qelvari.example:443": "127.0.0.1:8443"}, "trusted_ca": "certs/ca.pem"})",
         ""},
        {"IPv6 in brackets", R"({"hosts": {"h": "[::1]:80"}})", ""},
        {"hosts not an object", R"({"hosts": ["h"]})", "field 'network.hosts': expected an object"},
        {"name with a blank", R"({"hosts": {"bad host": "127.0.0.1"}})",
         "field 'network.hosts.bad host': expected a host name"},
        {"port 0", R"({"hosts": {"h:0": "127.0.0.1"}})", "field 'network.hosts.h:0'"},
        {"a name as the address", R"({"hosts": {"h": "localhost"}})",
         "field 'network.hosts.h': expected an IP address"},
        {"port out of range", R"({"hosts": {"h": "127.0.0.1:65536"}})", "field 'network.hosts.h'"},
        {"IPv6 without brackets", R"({"hosts": {"h": "::1"}})", "field 'network.hosts.h'"},
        {"address not a text", R"({"hosts": {"h": 1}})",
         "field 'network.hosts.h': expected a text"},
        {"authority outside the machine", R"({"trusted_ca": "../ca.pem"})",
         "field 'network.trusted_ca': must be a file inside the machine folder"},
        {"authority at an absolute path", R"({"trusted_ca": "/etc/ssl/ca.pem"})",
         "field 'network.trusted_ca'"},
    };
    for (const NetworkCase& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json profile = qzutest::BaseProfile();
        profile["network"] = nlohmann::json::parse(c.network);
        std::string error;
        auto parsed = win::machine::ParseProfile(profile.dump(), "machine.json", error);
        if (!*c.error) {
            ASSERT_TRUE(parsed) << error;
            continue;
        }
        EXPECT_FALSE(parsed);
        EXPECT_NE(error.find(std::string("machine.json: ") + c.error), std::string::npos) << error;
    }
}

TEST(MachineNetwork, EntriesReadAsWritten) {
    nlohmann::json profile = qzutest::BaseProfile();
    profile["network"] = nlohmann::json::parse(
        R"({"hosts": {"WWW.Qelvari.Example:443": "[::1]:8443", "plain": "127.0.0.2"}})");
    std::string error;
    auto parsed = win::machine::ParseProfile(profile.dump(), "machine.json", error);
    ASSERT_TRUE(parsed) << error;
    const auto& hosts = parsed->network.hosts;
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].host, "www.qelvari.example");
    EXPECT_EQ(hosts[0].port, 443);
    EXPECT_EQ(hosts[0].address, "[::1]");
    EXPECT_EQ(hosts[0].addressPort, 8443);
    EXPECT_EQ(hosts[1].host, "plain");
    EXPECT_EQ(hosts[1].port, 0);
    EXPECT_EQ(hosts[1].address, "127.0.0.2");
    EXPECT_EQ(hosts[1].addressPort, 0);
    EXPECT_EQ(parsed->network.trustedCa, "");
}

} // namespace
