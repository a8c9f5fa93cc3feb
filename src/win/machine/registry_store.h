#pragma once
// The machine's registry, kept in state/registry.json. Key paths start with the root name
// ("HKEY_LOCAL_MACHINE\\SOFTWARE\\..."); key and value names compare without case.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace win::machine {

struct RegValue {
    uint32_t type = 1; // 1 REG_SZ, 3 REG_BINARY, 4 REG_DWORD, ...
    std::string data;  // raw bytes; a string value normally ends with its zero
};

/// Registry state built from the profile's "registry" object (values become REG_SZ with zero).
nlohmann::json InitialRegistry(const nlohmann::json& profileRegistry);

namespace registry {
bool KeyExists(const std::string& key);
/// Creates the key and its parents; false when the state cannot be written.
bool CreateKey(const std::string& key);
std::optional<RegValue> GetValue(const std::string& key, const std::string& name);
/// Sets a value of an existing key; false when the key is missing or the state cannot be written.
bool SetValue(const std::string& key, const std::string& name, const RegValue& value);
/// Deletes a value; false when the key or the value is missing.
bool DeleteValue(const std::string& key, const std::string& name);
/// Every key with its values, for display.
std::map<std::string, std::map<std::string, RegValue>> All(const std::string& machineFolder);
} // namespace registry

} // namespace win::machine
