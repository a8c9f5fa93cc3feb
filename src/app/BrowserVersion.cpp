/*
 * Reads the Internet Explorer version text from the registry, preferring svcVersion over Version,
 * and turns the digits before its first dot into a number.
 */
#include "app/BrowserVersion.h"

#include "util/Registry.h"

#include <cstring>
#include <string>

int MajorVersionOf(const char* text) {
    const char* dot = std::strchr(text, '.');
    if (!dot || dot == text)
        return -1;
    int major = 0;
    for (const char* p = text; p < dot; ++p) {
        // The bound is checked before each multiply, keeping int from overflowing; "11.0" gives
        // 11, "abc.1" and ".5" give -1.
        if (*p < '0' || *p > '9' || major > 100000)
            return -1;
        major = major * 10 + (*p - '0');
    }
    return major;
}

int GetInternetExplorerVersion() {
    const char* key = "SOFTWARE\\Microsoft\\Internet Explorer";
    std::string version = RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE, key, "svcVersion");
    if (version.empty())
        version = RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE, key, "Version");
    if (version.empty())
        return -1;
    return MajorVersionOf(version.c_str());
}
