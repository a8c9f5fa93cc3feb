// GetRemoteFileSize against the local servers: the announced length for a 200, 0 otherwise,
// and never a wait for the body.
#include "NetFixture.h"

#include <chrono>

namespace {

using namespace nettest;

struct SizeCase {
    const char* name;
    std::string url;
    int64_t size;
};

TEST_F(NetFixture, RemoteFileSize) {
    const std::string base = "https://www.qelvari.example";
    const SizeCase cases[] = {
        {"200 with a length", base + "/body", static_cast<int64_t>(kBodySize)},
        {"200 announcing 0", base + "/empty", 0},
        {"200 without a length", base + "/chunked", 0},
        {"404", base + "/missing", 0},
        // The body stalls after 20000 bytes: only a size query that skips the body returns.
        {"body never read", base + "/stall", static_cast<int64_t>(kAnnounced)},
        {"redirect followed", base + "/to-https", static_cast<int64_t>(kBodySize)},
        {"redirect from https to http", base + "/to-http", 0},
        {"certificate of an unknown authority", base + ":8443/body", 0},
        {"plain http", "http://www.qelvari.example/body", static_cast<int64_t>(kBodySize)},
        {"not a URL", "www.qelvari.example/body", 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(GetRemoteFileSize(c.url, 0), c.size);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

} // namespace
