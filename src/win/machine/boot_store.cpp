/*
 * Keeps the machine's boot configuration store as JSON: it checks the store on every read and
 * change, builds a default store from the profile, resolves and finds identifiers, and renders
 * listings. Reads and changes go through ReadStateObject and ChangeStateObject with
 * CheckStateStore, so CheckBootStore drops bad entries and elements before callers see them. When
 * the state file has no entry list, InitialBootStore supplies the profile's store or DefaultStore.
 * DefaultStore's shape depends on whether the Windows directory's drive lies on a GPT disk.
 * Identifiers are compared without case, and BootListing prints entries through Line and Displayed
 * in kListingOrder.
 */
#include "win/machine/boot_store.h"

#include "win/machine/state_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <strings.h>
#include <utility>

namespace win::machine {
namespace {

using nlohmann::json;

// Resolved through Machine::StatePath, so ReadBootStore and ChangeBootStore work on the same
// document.
constexpr const char* kStateFile = "bootstore.json";
// Width that Line pads every key to, so values line up in one column.
constexpr size_t kKeyColumn = 24;

constexpr std::array kListElements = {"displayorder", "toolsdisplayorder", "bootsequence"};
constexpr std::array kIdentifierElements = {"default", "resumeobject"};
// Also the order of the lines of a listing; unknown elements are never stored.
constexpr std::array kTextElements = {"device",  "path",    "description", "locale",
                                      "inherit", "timeout", "osdevice",    "systemroot"};
// Holds all 13 names of the three tables above, so BootListing prints every element that
// CheckBootStore keeps, in this order whatever the order of the JSON object.
constexpr std::array kListingOrder = {
    "device",       "path",         "description",       "locale",       "inherit", "default",
    "resumeobject", "displayorder", "toolsdisplayorder", "bootsequence", "timeout", "osdevice",
    "systemroot"};

// Exact, case-sensitive match, so an element named "Device" counts as unknown and is dropped.
template <size_t N> bool OneOf(const std::array<const char*, N>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// ASCII comparison without case, so "{BOOTMGR}" matches a stored "{bootmgr}".
bool SameIdentifier(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The caller must keep from + count within the text; IsIdentifierText calls this only after
// checking that the size is 38.
bool IsHex(const std::string& text, size_t from, size_t count) {
    return std::all_of(text.begin() + static_cast<long>(from),
                       text.begin() + static_cast<long>(from + count),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// "{bootmgr}", "{fwbootmgr}" and the like, or "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
bool IsIdentifierText(const json& value) {
    if (!value.is_string())
        return false;
    const std::string& t = value.get_ref<const std::string&>();
    if (t.size() < 3 || t.front() != '{' || t.back() != '}')
        return false;
    // 38 is two braces, 32 hex digits and four dashes; the dash positions 9, 14, 19 and 24 split
    // the digits 8-4-4-4-12, and hex digits of either case pass.
    if (t.size() == 38)
        return t[9] == '-' && t[14] == '-' && t[19] == '-' && t[24] == '-' && IsHex(t, 1, 8) &&
               IsHex(t, 10, 4) && IsHex(t, 15, 4) && IsHex(t, 20, 4) && IsHex(t, 25, 12);
    // Any other size must be a name of lowercase ASCII letters only: "{a}" passes, "{}" was
    // already refused above, and "{BootMgr}" fails.
    return std::all_of(t.begin() + 1, t.end() - 1, [](char c) { return c >= 'a' && c <= 'z'; });
}

// Why an element's value is unusable; empty when it is fine.
std::string ElementProblem(const std::string& name, const json& value) {
    // List and identifier names are tested before the unknown check; an empty array passes all_of,
    // so an empty list is valid.
    if (IsListElement(name)) {
        if (!value.is_array() || !std::all_of(value.begin(), value.end(), IsIdentifierText))
            return "expected a list of identifiers in braces";
    } else if (IsIdentifierElement(name)) {
        if (!IsIdentifierText(value))
            return "expected an identifier in braces";
    } else if (!IsKnownElement(name)) {
        return "not an element of the store";
    } else if (!value.is_string()) {
        // Text elements must be JSON strings: "timeout": "30" is kept, "timeout": 30 is refused.
        return "expected a text";
    }
    return "";
}

// Why an entry is unusable; empty when it is fine. Its bad elements are taken out.
std::string CheckEntry(json& entry, const std::string& where, const json& earlier,
                       const std::function<void(const std::string&, const std::string&)>& bad) {
    if (!entry.is_object())
        return "expected an object";
    auto id = entry.find("identifier");
    if (id == entry.end() || !IsIdentifierText(*id))
        return "'identifier': expected an identifier in braces";
    // `earlier` holds only entries already kept, so of two entries whose identifiers differ only
    // in case, the first wins and the later one is refused.
    for (const json& other : earlier)
        if (SameIdentifier(other["identifier"].get<std::string>(), id->get<std::string>()))
            return "'identifier': used twice";
    auto type = entry.find("type");
    // A title is required because BootListing prints it and underlines it with as many dashes.
    if (type == entry.end() || !type->is_string() || type->get_ref<const std::string&>().empty())
        return "'type': expected the title of the entry's kind";
    // operator[] inserts null for a missing key, so an entry without elements gets an empty object
    // instead of being refused.
    json& elements = entry["elements"];
    if (elements.is_null())
        elements = json::object();
    if (!elements.is_object())
        return "'elements': expected an object";
    // The iterator advances only for kept elements, because erase already returns the next one.
    for (auto it = elements.begin(); it != elements.end();) {
        std::string problem = ElementProblem(it.key(), *it);
        if (problem.empty()) {
            ++it;
            continue;
        }
        // The path names the element, as "entries[2].elements.timeout"; only that element goes,
        // and the entry stays.
        bad(where + ".elements." + it.key(), problem);
        it = elements.erase(it);
    }
    return "";
}

json Entry(const char* identifier, const char* type, json elements) {
    return {{"identifier", identifier}, {"type", type}, {"elements", std::move(elements)}};
}

// The first partition whose letter starts with the Windows directory's first character decides,
// compared with case: in the default profile, "C:\\Windows" matches C on disk 0, which is "gpt",
// so the store is UEFI. Without a match the store is legacy.
bool SystemDiskIsGpt(const Profile& p) {
    char windows = p.windows.windowsDirectory[0];
    for (const Disk& d : p.disks)
        for (const Partition& part : d.partitions)
            if (!part.letter.empty() && part.letter[0] == windows)
                return d.style == "gpt";
    return false;
}

// Identifiers of the default store's own entries (made up once, the same on every machine).
constexpr const char* kLoader = "{5c3a8f1e-2b7d-11e9-9c41-d8cb8a6f0e21}";
constexpr const char* kFirmwareUsb = "{a1d4e6b0-7f39-11e9-8a2c-806e6f6e6963}";
constexpr const char* kFirmwareNetwork = "{a1d4e6b1-7f39-11e9-8a2c-806e6f6e6963}";

json DefaultStore(const Profile& p) {
    bool uefi = SystemDiskIsGpt(p);
    // From "C:\\Windows" this gives "partition=C:", used for the loader's device and osdevice.
    std::string system = std::string("partition=") + p.windows.windowsDirectory.substr(0, 2);
    json entries = json::array();
    // The firmware boot manager is pushed first, so it comes first in AllBootEntries and its
    // listing.
    if (uefi)
        entries.push_back(Entry(
            "{fwbootmgr}", "Firmware Boot Manager",
            {{"displayorder", {"{bootmgr}", kFirmwareUsb, kFirmwareNetwork}}, {"timeout", "2"}}));
    json manager = {{"device", uefi ? "partition=\\Device\\HarddiskVolume1" : system},
                    {"description", "Windows Boot Manager"},
                    {"locale", "en-US"},
                    {"inherit", "{globalsettings}"},
                    {"default", kLoader},
                    {"displayorder", {kLoader}},
                    {"timeout", "30"}};
    if (uefi)
        manager["path"] = "\\EFI\\Microsoft\\Boot\\bootmgfw.efi";
    entries.push_back(Entry("{bootmgr}", "Windows Boot Manager", manager));
    if (uefi) {
        entries.push_back(Entry(kFirmwareUsb, "Firmware Application (101fffff)",
                                {{"description", "EFI USB Device"}}));
        entries.push_back(Entry(kFirmwareNetwork, "Firmware Application (101fffff)",
                                {{"description", "EFI Network"}}));
    }
    entries.push_back(Entry(
        kLoader, "Windows Boot Loader",
        {{"device", system},
         {"path", uefi ? "\\Windows\\system32\\winload.efi" : "\\Windows\\system32\\winload.exe"},
         {"description", "Windows"},
         {"locale", "en-US"},
         {"inherit", "{bootloadersettings}"},
         {"osdevice", system},
         {"systemroot", "\\Windows"}}));
    // Setting current to the loader makes listings show that loader as {current}.
    return {{"current", kLoader}, {"entries", entries}};
}

// Adapts CheckBootStore's reports to the StateProblems that the state file functions collect.
void CheckStateStore(json& doc, StateProblems& problems) {
    CheckBootStore(
        doc, [&](const std::string& where, const std::string& what) { problems.Bad(where, what); });
}

// The identifier is shown unchanged when the store has no "current".
std::string Displayed(const json& store, const std::string& identifier) {
    auto current = store.find("current");
    return current != store.end() && SameIdentifier(current->get<std::string>(), identifier)
               ? "{current}"
               : identifier;
}

// "device" (6 characters) gets 18 spaces; an empty key gets 24, which indents continuation lines;
// a key of 24 or more characters gets one space.
std::string Line(const std::string& key, const std::string& value) {
    return key + std::string(kKeyColumn > key.size() ? kKeyColumn - key.size() : 1, ' ') + value +
           "\r\n";
}

} // namespace

bool IsListElement(const std::string& name) {
    return OneOf(kListElements, name);
}

bool IsIdentifierElement(const std::string& name) {
    return OneOf(kIdentifierElements, name);
}

bool IsKnownElement(const std::string& name) {
    return IsListElement(name) || IsIdentifierElement(name) || OneOf(kTextElements, name);
}

// Only "current" and "entries" are examined; any other top-level key is left as it is.
void CheckBootStore(json& store,
                    const std::function<void(const std::string&, const std::string&)>& bad) {
    if (auto current = store.find("current");
        current != store.end() && !IsIdentifierText(*current)) {
        bad("current", "expected an identifier in braces");
        // Erased, not replaced, so ResolveBootIdentifier("{current}") then returns empty.
        store.erase(current);
    }
    auto entries = store.find("entries");
    if (entries == store.end())
        return;
    if (!entries->is_array()) {
        bad("entries", "expected a list");
        store.erase(entries);
        return;
    }
    // The array is rebuilt, and kept doubles as the duplicate list for CheckEntry; indexes in
    // messages still refer to the original positions.
    json kept = json::array();
    for (size_t i = 0; i < entries->size(); ++i) {
        std::string where = "entries[" + std::to_string(i) + "]";
        json& entry = (*entries)[i];
        std::string problem = CheckEntry(entry, where, kept, bad);
        if (problem.empty())
            kept.push_back(std::move(entry));
        else
            bad(where, problem);
    }
    *entries = std::move(kept);
}

// The profile's store is returned as written; the checks run only when the state file is read or
// changed.
json InitialBootStore(const Profile& profile) {
    return profile.bootStore.is_null() ? DefaultStore(profile) : profile.bootStore;
}

json ReadBootStore(const Machine& m) {
    json doc = ReadStateObject(m.StatePath(kStateFile), CheckStateStore).doc;
    // A missing file, or an entry list dropped by the check, falls back to the initial store;
    // reading never writes it.
    return doc.contains("entries") ? doc : InitialBootStore(m.profile);
}

bool ChangeBootStore(const Machine& m, const std::function<bool(json& store)>& change) {
    auto changed = ChangeStateObject(m.StatePath(kStateFile), CheckStateStore, [&](json& doc) {
        // Seeding the document here means the first change is made to the full initial store, and
        // that whole store is saved.
        if (!doc.contains("entries"))
            doc = InitialBootStore(m.profile);
        return change(doc);
    });
    return changed == StateChange::Saved;
}

std::string NewBootIdentifier() {
    std::random_device random;
    std::array<unsigned, 16> b{};
    for (unsigned& byte : b)
        byte = random() & 0xff;
    b[6] = (b[6] & 0x0f) | 0x40; // version 4
    b[8] = (b[8] & 0x3f) | 0x80; // variant 1
    // 38 characters plus the terminating NUL fit in 40.
    char text[40];
    std::snprintf(text, sizeof text,
                  "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::string ResolveBootIdentifier(const json& store, const std::string& name) {
    std::string wanted = name;
    if (SameIdentifier(name, "{current}")) {
        // A missing "current" gives an empty name, and FindBootEntry returns null for it, so the
        // result is empty.
        wanted = store.value("current", "");
    } else if (SameIdentifier(name, "{default}")) {
        const json* manager = FindBootEntry(store, "{bootmgr}");
        wanted = manager ? (*manager)["elements"].value("default", "") : "";
    }
    const json* entry = FindBootEntry(store, wanted);
    // The stored spelling is returned, so "{BOOTMGR}" resolves to "{bootmgr}".
    return entry ? (*entry)["identifier"].get<std::string>() : "";
}

json* FindBootEntry(json& store, const std::string& identifier) {
    // Delegates to the const overload so that the search is written only once.
    return const_cast<json*>(FindBootEntry(std::as_const(store), identifier));
}

const json* FindBootEntry(const json& store, const std::string& identifier) {
    auto entries = store.find("entries");
    // An empty identifier never matches, which makes an unresolved name yield null.
    if (entries == store.end() || identifier.empty())
        return nullptr;
    for (const json& entry : *entries)
        if (SameIdentifier(entry["identifier"].get<std::string>(), identifier))
            return &entry;
    return nullptr;
}

std::vector<std::string> ActiveBootEntries(const json& store) {
    std::vector<std::string> active;
    // Each name is resolved first, so aliases and differences of case that lead to one entry are
    // added once, and names without an entry are left out.
    auto add = [&](const std::string& name) {
        std::string id = ResolveBootIdentifier(store, name);
        if (!id.empty() && std::find(active.begin(), active.end(), id) == active.end())
            active.push_back(id);
    };
    // The boot manager comes first, then the display order, then the tools display order.
    add("{bootmgr}");
    if (const json* manager = FindBootEntry(store, "{bootmgr}"))
        for (const char* list : {"displayorder", "toolsdisplayorder"})
            for (const json& id : (*manager)["elements"].value(list, json::array()))
                add(id.get<std::string>());
    return active;
}

std::vector<std::string> AllBootEntries(const json& store) {
    std::vector<std::string> all;
    for (const json& entry : store.value("entries", json::array()))
        all.push_back(entry["identifier"].get<std::string>());
    return all;
}

std::string BootListing(const json& store, const std::vector<std::string>& identifiers) {
    std::string text;
    for (const std::string& id : identifiers) {
        const json* entry = FindBootEntry(store, id);
        // Identifiers without an entry are skipped with no output.
        if (!entry)
            continue;
        const std::string& title = (*entry)["type"].get_ref<const std::string&>();
        // "Windows Boot Manager" has 20 characters, so its underline is 20 dashes.
        text += "\r\n" + title + "\r\n" + std::string(title.size(), '-') + "\r\n";
        text += Line("identifier", Displayed(store, id));
        const json& elements = (*entry)["elements"];
        for (const char* key : kListingOrder) {
            auto value = elements.find(key);
            if (value == elements.end())
                continue;
            if (!value->is_array()) {
                std::string shown = value->get<std::string>();
                text += Line(key, IsIdentifierElement(key) ? Displayed(store, shown) : shown);
                continue;
            }
            // An empty list prints nothing, not even its key.
            if (value->empty())
                continue;
            // A displayorder of [A, B] prints "displayorder", 12 spaces and A, then 24 spaces and
            // B.
            for (size_t i = 0; i < value->size(); ++i)
                text += Line(i == 0 ? key : "", Displayed(store, (*value)[i].get<std::string>()));
        }
    }
    return text;
}

} // namespace win::machine
