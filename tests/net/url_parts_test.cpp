// The layer's URL splitting, which decides what a download may reach.
#include "win/internet.h"

#include <gtest/gtest.h>

namespace {

struct PartsCase {
    const char* url;
    win::INTERNET_SCHEME scheme;
    const char* host;
    win::INTERNET_PORT port;
    const char* path;
};

struct RefusedCase {
    const char* url;
    win::DWORD error;
};

TEST(InternetCrackUrl, SplitsHttpAndHttpsUrlsOnly) {
    using win::INTERNET_SCHEME_HTTP, win::INTERNET_SCHEME_HTTPS;
    const PartsCase split[] = {
        {"https://www.qelvari.example/", INTERNET_SCHEME_HTTPS, "www.qelvari.example", 443, "/"},
        {"http://www.qelvari.example", INTERNET_SCHEME_HTTP, "www.qelvari.example", 80, "/"},
        {"HTTPS://host:8443/a/b.xml?x=1#part", INTERNET_SCHEME_HTTPS, "host", 8443, "/a/b.xml?x=1"},
        {"http://[::1]:81/x", INTERNET_SCHEME_HTTP, "[::1]", 81, "/x"},
        {"http://host?q", INTERNET_SCHEME_HTTP, "host", 80, "/?q"},
    };
    for (const PartsCase& c : split) {
        SCOPED_TRACE(c.url);
        win::URL_COMPONENTSA parts;
        ASSERT_TRUE(win::InternetCrackUrlA(c.url, &parts));
        EXPECT_EQ(parts.nScheme, c.scheme);
        EXPECT_EQ(parts.hostName, c.host);
        EXPECT_EQ(parts.nPort, c.port);
        EXPECT_EQ(parts.urlPath, c.path);
    }
    const win::DWORD bad = win::ERROR_INTERNET_INVALID_URL;
    const RefusedCase refused[] = {
        {"ftp://host/file", win::ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"file:///etc/passwd", win::ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"www.qelvari.example/x", bad},
        {"https://user:secret@host/", bad},
        {"https:///path", bad},
        {"https://host:0/", bad},
        {"https://host:65536/", bad},
        {"https://host:/", bad},
        {"https://ho st/", bad},
        {"https://host/a b", bad},
        {"https://[::1/", bad},
    };
    for (const RefusedCase& c : refused) {
        SCOPED_TRACE(c.url);
        win::URL_COMPONENTSA parts;
        EXPECT_FALSE(win::InternetCrackUrlA(c.url, &parts));
        EXPECT_EQ(win::GetLastError(), c.error);
    }
}

} // namespace
