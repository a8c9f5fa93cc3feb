#pragma once
// The machine's registry, kept in state/registry.json as one entry per stored key: its full path
// ("HKEY_LOCAL_MACHINE\\SOFTWARE\\...") and its values. The keys form a tree: a key exists when
// it or a key below it is stored, and the four roots always exist. Key and value names compare
// without case; a new key takes the spelling of the keys already above it.
#include "win/machine/state_file.h"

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
/// Whether `key` is a root or lies on the path of a stored key.
bool KeyExists(const std::string& key);
/// Creates the key, and so its parents; false when the state cannot be written.
bool CreateKey(const std::string& key);
std::optional<RegValue> GetValue(const std::string& key, const std::string& name);
/// Sets a value, storing the key when only keys below it were stored; false when the state
/// cannot be written.
bool SetValue(const std::string& key, const std::string& name, const RegValue& value);
/// Deletes a value: Unchanged when the key has no such value.
StateChange DeleteValue(const std::string& key, const std::string& name);
/// Every stored key with its values, for display.
std::map<std::string, std::map<std::string, RegValue>> All(const std::string& machineFolder);
} // namespace registry

} // namespace win::machine
