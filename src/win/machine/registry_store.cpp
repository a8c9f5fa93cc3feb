/*
 * Keeps the machine's registry as a JSON object in state/registry.json, mapping each stored key
 * path to an object of values. Each value is encoded as {type, text, terminated} or {type, hex}.
 * Reads go through ReadStateObject with CheckRegistry, which drops and reports unusable entries.
 * Writes go through ChangeStateObject with a callback that returns whether it changed the
 * document. Names are looked up without case by Find, new keys borrow stored spelling through
 * Spelled, and a key's existence follows from the stored paths, so parents are never stored on
 * their own.
 */
#include "win/machine/registry_store.h"

#include "win/machine/machine.h"

#include <algorithm>
#include <set>
#include <vector>

namespace win::machine {
namespace {

using nlohmann::json;

constexpr const char* kStateFile = "registry.json";
constexpr const char* kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                  "HKEY_USERS"};

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// Splits at every backslash without trimming: "A\\\\B" gives "A", "", "B", and an empty path gives
// one empty part. The result is therefore never empty, which KeyProblem relies on when it reads
// parts[0].
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        parts.push_back(path.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool IsRoot(const std::string& key) {
    return std::any_of(std::begin(kRoots), std::end(kRoots),
                       [&](const char* root) { return SameName(key, root); });
}

// `path` is `key` or a key below it.
bool IsAtOrBelow(const std::string& path, const std::string& key) {
    // The separator test keeps "HKEY_CURRENT_USER\\Soft" from matching a stored
    // "HKEY_CURRENT_USER\\Software": after the prefix matches, the path must end or go on with a
    // backslash.
    return path.size() >= key.size() && SameName(path.substr(0, key.size()), key) &&
           (path.size() == key.size() || path[key.size()] == '\\');
}

// Only a single trailing zero is allowed; any other zero byte forces hex. The dump probe throws
// for bytes that are not valid UTF-8, so those are stored as hex as well.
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
        // The trailing zero is split off into "terminated" so that Decode restores the exact
        // bytes: "ab\0" gives text "ab" with terminated true, and "ab" gives terminated false.
        // Empty data counts as text, stored as "" with terminated false.
        bool terminated = !v.data.empty() && v.data.back() == '\0';
        out["text"] = terminated ? v.data.substr(0, v.data.size() - 1) : v.data;
        out["terminated"] = terminated;
    } else {
        static const char* digits = "0123456789abcdef";
        std::string hex;
        // Each byte becomes two lowercase digits, high nibble first, so byte 0x3A gives "3a".
        for (unsigned char c : v.data) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        out["hex"] = hex;
    }
    return out;
}

// Returns -1 for anything that is not a hex digit; uppercase letters are accepted.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Why a stored value cannot be used; empty when it can.
std::string ValueProblem(const json& v) {
    if (!v.is_object())
        return "expected an object with a type and a text or hex";
    for (auto& [field, _] : v.items())
        if (field != "type" && field != "text" && field != "terminated" && field != "hex")
            return "unknown field '" + field + "'";
    // "type" may be absent, in which case Decode uses 1. When present it must be an unsigned
    // integer that fits in 32 bits.
    if (auto t = v.find("type");
        t != v.end() && (!t->is_number_unsigned() || t->get<uint64_t>() > 0xFFFFFFFFu))
        return "type: expected a number from 0 to 4294967295";
    auto text = v.find("text");
    auto hex = v.find("hex");
    // Exactly one of "text" and "hex" must be present; having both or neither is rejected.
    if ((text == v.end()) == (hex == v.end()))
        return "expected either a text or a hex";
    if (text != v.end() && !text->is_string())
        return "text: expected a text";
    // "terminated" is only meaningful beside a text, so it is rejected next to a hex.
    if (auto t = v.find("terminated"); t != v.end() && (!t->is_boolean() || hex != v.end()))
        return "terminated: expected true or false beside a text";
    if (hex != v.end()) {
        if (!hex->is_string())
            return "hex: expected a text of hex digits";
        const std::string& digits = hex->get_ref<const std::string&>();
        if (digits.size() % 2 != 0 ||
            std::any_of(digits.begin(), digits.end(), [](char c) { return HexDigit(c) < 0; }))
            return "hex: expected pairs of hex digits";
    }
    return {};
}

// A checked value.
RegValue Decode(const json& j) {
    RegValue v;
    // Relies on ValueProblem having accepted `j`. A missing type becomes 1, and a missing
    // "terminated" counts as true, so the zero is appended.
    v.type = j.value("type", 1u);
    if (auto text = j.find("text"); text != j.end()) {
        v.data = text->get<std::string>();
        if (j.value("terminated", true))
            v.data.push_back('\0');
        return v;
    }
    const std::string& hex = j["hex"].get_ref<const std::string&>();
    // Reads digit pairs: "0aff" gives bytes 0x0A and 0xFF. ValueProblem has already rejected odd
    // lengths and non-hex digits.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        v.data.push_back(static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])));
    return v;
}

std::string KeyProblem(const std::string& key, const json& values) {
    std::vector<std::string> parts = Split(key);
    if (!IsRoot(parts[0]))
        return "not under HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS";
    if (std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
        return "holds an empty key name";
    if (!values.is_object())
        return "expected an object of values";
    return {};
}

std::string ValueWhere(const std::string& key, const std::string& name) {
    return "key '" + key + "' value " + (name.empty() ? "(default)" : "'" + name + "'");
}

// Drops what cannot be used: keys outside the roots or not objects, bad values, and names that
// repeat another's in other case (they could never be reached).
void CheckRegistry(json& doc, StateProblems& problems) {
    // Holds lowercased key paths. A key whose path repeats an earlier one in other case is
    // dropped, since Find would only ever reach the earlier one.
    std::set<std::string> keysSeen;
    for (auto key = doc.begin(); key != doc.end();) {
        std::string problem = KeyProblem(key.key(), key.value());
        if (problem.empty() && !keysSeen.insert(Lower(key.key())).second)
            problem = "repeats a key in other case";
        if (!problem.empty()) {
            problems.Bad("key '" + key.key() + "'", problem);
            // erase returns the following entry, so the loop must not also advance `key`.
            key = doc.erase(key);
            continue;
        }
        std::set<std::string> namesSeen;
        json& values = key.value();
        for (auto value = values.begin(); value != values.end();) {
            problem = ValueProblem(value.value());
            if (problem.empty() && !namesSeen.insert(Lower(value.key())).second)
                problem = "repeats a value name in other case";
            if (!problem.empty()) {
                problems.Bad(ValueWhere(key.key(), value.key()), problem);
                value = values.erase(value);
            } else {
                ++value;
            }
        }
        ++key;
    }
}

std::string StateFileOf(const std::string& machineFolder) {
    return machineFolder + "/state/" + kStateFile;
}

json Load() {
    return ReadStateObject(StateFileOf(Current()->folder), CheckRegistry).doc;
}

StateChange Change(const std::function<bool(json&)>& change) {
    return ChangeStateObject(StateFileOf(Current()->folder), CheckRegistry, change);
}

// Roots always exist. Any other key exists when some stored key equals it or lies below it:
// storing "HKEY_CURRENT_USER\\A\\B" makes "HKEY_CURRENT_USER\\A" exist.
bool Exists(const json& doc, const std::string& key) {
    if (IsRoot(key))
        return true;
    for (auto& [stored, _] : doc.items())
        if (IsAtOrBelow(stored, key))
            return true;
    return false;
}

// `key` spelled as the stored keys above it spell their names.
std::string Spelled(const json& doc, const std::string& key) {
    // Every stored key overwrites the leading parts that match it without case. With
    // "HKEY_LOCAL_MACHINE\\Software" stored, "hkey_local_machine\\SOFTWARE\\New" becomes
    // "HKEY_LOCAL_MACHINE\\Software\\New". Where stored keys spell a shared part differently, the
    // last one iterated wins, and parts that match nothing keep the caller's spelling.
    std::vector<std::string> parts = Split(key);
    for (auto& [stored, _] : doc.items()) {
        std::vector<std::string> storedParts = Split(stored);
        for (size_t i = 0; i < parts.size() && i < storedParts.size(); ++i) {
            if (!SameName(parts[i], storedParts[i]))
                break;
            parts[i] = storedParts[i];
        }
    }
    std::string spelled = parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        spelled += "\\" + parts[i];
    return spelled;
}

// The stored entry of a name in `object`, compared without case.
template <class Json> auto Find(Json& object, const std::string& name) {
    // A linear scan that returns end() when nothing matches. As a template it serves both the
    // const document in GetValue and the mutable one in the change callbacks.
    auto it = object.begin();
    while (it != object.end() && !SameName(it.key(), name))
        ++it;
    return it;
}

} // namespace

// Copies the profile's key and value names as given. Each text becomes REG_SZ (type 1) with a zero
// appended.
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
    return Exists(Load(), key);
}

// When the key already exists the callback returns false, so nothing is written, yet the call
// still reports success because only Failed counts as failure. Only the full path is stored; its
// parents exist through Exists.
bool CreateKey(const std::string& key) {
    return Change([&](json& doc) {
               if (Exists(doc, key))
                   return false;
               doc[Spelled(doc, key)] = json::object();
               return true;
           }) != StateChange::Failed;
}

std::optional<RegValue> GetValue(const std::string& key, const std::string& name) {
    const json doc = Load();
    // Matches whole stored paths only. A key that exists merely because a key below it is stored
    // has no values here, so the lookup yields nullopt.
    auto values = Find(doc, key);
    if (values == doc.end())
        return std::nullopt;
    auto value = Find(*values, name);
    if (value == values->end())
        return std::nullopt;
    return Decode(*value);
}

bool SetValue(const std::string& key, const std::string& name, const RegValue& value) {
    return Change([&](json& doc) {
               auto values = Find(doc, key);
               // When the key is not stored, doc[...] creates a null entry under the spelling from
               // Spelled, which is then made an object. A value name that is already present keeps
               // its stored spelling.
               json& stored = values != doc.end() ? *values : doc[Spelled(doc, key)];
               if (stored.is_null())
                   stored = json::object();
               auto found = Find(stored, name);
               stored[found != stored.end() ? found.key() : name] = Encode(value);
               return true;
           }) == StateChange::Saved;
}

// Returning false when the key or value is missing lets ChangeStateObject skip the write. The key
// entry stays even when its last value is deleted, so the key keeps existing.
StateChange DeleteValue(const std::string& key, const std::string& name) {
    return Change([&](json& doc) {
        auto values = Find(doc, key);
        if (values == doc.end())
            return false;
        auto found = Find(*values, name);
        if (found == values->end())
            return false;
        values->erase(found);
        return true;
    });
}

// Reads the folder it is given rather than the current machine's, applying the same CheckRegistry
// pass before decoding.
std::map<std::string, std::map<std::string, RegValue>> All(const std::string& machineFolder) {
    std::map<std::string, std::map<std::string, RegValue>> out;
    json doc = ReadStateObject(StateFileOf(machineFolder), CheckRegistry).doc;
    for (auto& [key, values] : doc.items()) {
        auto& k = out[key];
        for (auto& [name, v] : values.items())
            k[name] = Decode(v);
    }
    return out;
}

} // namespace registry
} // namespace win::machine
