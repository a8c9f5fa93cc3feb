#include "win/machine/registry_store.h"

#include "win/machine/host_file.h"
#include "win/machine/machine.h"

#include <algorithm>
#include <mutex>

namespace win::machine {
namespace {

using nlohmann::json;

std::mutex g_mutex;

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsText(const std::string& bytes) {
    size_t end = bytes.size();
    if (end && bytes[end - 1] == '\0')
        --end;
    if (bytes.find('\0') < end)
        return false;
    json probe = bytes.substr(0, end);
    try {
        (void)probe.dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

json Encode(const RegValue& v) {
    json out{{"type", v.type}};
    if (IsText(v.data)) {
        bool terminated = !v.data.empty() && v.data.back() == '\0';
        out["text"] = terminated ? v.data.substr(0, v.data.size() - 1) : v.data;
        out["terminated"] = terminated;
    } else {
        static const char* digits = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : v.data) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        out["hex"] = hex;
    }
    return out;
}

RegValue Decode(const json& j) {
    RegValue v;
    v.type = j.value("type", 1u);
    if (j.contains("text")) {
        v.data = j["text"].get<std::string>();
        if (j.value("terminated", true))
            v.data.push_back('\0');
    } else {
        std::string hex = j.value("hex", "");
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            v.data.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return v;
}

json LoadFrom(const std::string& path) {
    json doc = json::parse(ReadHostFile(path).value_or(""), nullptr, false);
    return doc.is_object() ? doc : json::object();
}

json Load() {
    return LoadFrom(Current()->StatePath("registry.json"));
}

bool Save(const json& doc) {
    return WriteStateFile("registry.json", doc.dump(2));
}

json* FindKey(json& doc, const std::string& key) {
    for (auto& [name, values] : doc.items())
        if (SameName(name, key))
            return &values;
    return nullptr;
}

std::string FindValueName(const json& values, const std::string& name) {
    for (auto& [n, v] : values.items())
        if (SameName(n, name))
            return n;
    return {};
}

} // namespace

json InitialRegistry(const json& profileRegistry) {
    json doc = json::object();
    for (auto& [key, values] : profileRegistry.items()) {
        json& k = doc[key] = json::object();
        for (auto& [name, text] : values.items())
            k[name] = Encode({1, text.get<std::string>() + '\0'});
    }
    return doc;
}

namespace registry {

bool KeyExists(const std::string& key) {
    std::lock_guard lock(g_mutex);
    json doc = Load();
    return FindKey(doc, key) != nullptr;
}

bool CreateKey(const std::string& key) {
    std::lock_guard lock(g_mutex);
    json doc = Load();
    // Parents exist implicitly: a key is its full path.
    if (FindKey(doc, key))
        return true;
    doc[key] = json::object();
    return Save(doc);
}

std::optional<RegValue> GetValue(const std::string& key, const std::string& name) {
    std::lock_guard lock(g_mutex);
    json doc = Load();
    json* values = FindKey(doc, key);
    if (!values)
        return std::nullopt;
    std::string found = FindValueName(*values, name);
    if (found.empty() && !(name.empty() && values->contains("")))
        return std::nullopt;
    return Decode((*values)[found]);
}

// Changes the values of an existing key and saves the registry; false when the key is missing,
// `change` refuses or the state cannot be written.
template <class F> bool EditKey(const std::string& key, F change) {
    std::lock_guard lock(g_mutex);
    json doc = Load();
    json* values = FindKey(doc, key);
    if (!values || !change(*values))
        return false;
    return Save(doc);
}

bool SetValue(const std::string& key, const std::string& name, const RegValue& value) {
    return EditKey(key, [&](json& values) {
        std::string found = FindValueName(values, name);
        values[found.empty() ? name : found] = Encode(value);
        return true;
    });
}

bool DeleteValue(const std::string& key, const std::string& name) {
    return EditKey(key, [&](json& values) {
        std::string found = FindValueName(values, name);
        if (found.empty())
            return false;
        values.erase(found);
        return true;
    });
}

std::map<std::string, std::map<std::string, RegValue>> All(const std::string& machineFolder) {
    std::map<std::string, std::map<std::string, RegValue>> out;
    json doc = LoadFrom(machineFolder + "/state/registry.json");
    for (auto& [key, values] : doc.items()) {
        auto& k = out[key];
        for (auto& [name, v] : values.items())
            k[name] = Decode(v);
    }
    return out;
}

} // namespace registry
} // namespace win::machine
