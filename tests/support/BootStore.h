#pragma once
// What the boot-time update tests know of a machine's boot store: the identifiers of the default
// store and the shape of the ones the bcdedit stand-in makes.
#include "support/TestMachine.h"

#include <regex>
#include <string>

namespace qzutest {

/// Entries of the store a machine without "boot_store" starts with.
inline constexpr const char* kDefaultLoader = "{5c3a8f1e-2b7d-11e9-9c41-d8cb8a6f0e21}";
inline constexpr const char* kFirmwareUsb = "{a1d4e6b0-7f39-11e9-8a2c-806e6f6e6963}";
inline constexpr const char* kFirmwareNetwork = "{a1d4e6b1-7f39-11e9-8a2c-806e6f6e6963}";

/// A new entry's identifier: a random GUID in braces, lower case.
inline const std::regex& NewEntryIdentifier() {
    static const std::regex guid(
        "\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}");
    return guid;
}

/// The first new entry's identifier in a text; empty when there is none.
inline std::string FirstNewIdentifier(const std::string& text) {
    std::smatch match;
    return std::regex_search(text, match, NewEntryIdentifier()) ? match.str() : "";
}

/// The base machine with its system disk in the MBR style: a legacy boot store.
inline nlohmann::json LegacyProfile() {
    auto profile = BaseProfile();
    profile["disks"][0]["style"] = "mbr";
    return profile;
}

} // namespace qzutest
