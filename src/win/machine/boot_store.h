#pragma once
// The machine's boot configuration store, kept in state/bootstore.json; until a tool first
// changes it, the store is the profile's "boot_store", or one that fits the system disk (a UEFI
// store on GPT, a legacy one otherwise). Shape:
//   {"current": "{guid}",            the loader Windows started from, shown as {current}
//    "entries": [{"identifier": "{bootmgr}" | "{fwbootmgr}" | "{guid}",
//                 "type": "Windows Boot Manager",          the section title of a listing
//                 "elements": {"description": "...",       texts, and lists of identifiers
//                              "displayorder": ["{guid}", ...], ...}}, ...]}
#include "win/machine/machine.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace win::machine {

/// Elements whose value is a list of identifiers.
bool IsListElement(const std::string& name);
/// Elements whose value is one identifier.
bool IsIdentifierElement(const std::string& name);
/// Whether `name` is an element the store keeps.
bool IsKnownElement(const std::string& name);

/// Takes the bad parts out of a store (entries, elements, "current"), calling `bad` with where
/// and what for each. A store without a usable entry list loses the list.
void CheckBootStore(nlohmann::json& store,
                    const std::function<void(const std::string&, const std::string&)>& bad);

/// The store of a machine that no tool has changed yet.
nlohmann::json InitialBootStore(const Profile& profile);

/// The machine's store as it is now.
nlohmann::json ReadBootStore(const Machine& m);

/// Under the state lock: reads the store, lets `change` edit it (false: leave it as it is) and
/// saves it. False when `change` declined or the state could not be saved.
bool ChangeBootStore(const Machine& m, const std::function<bool(nlohmann::json& store)>& change);

/// A new identifier in braces: a random GUID in lower case.
std::string NewBootIdentifier();

/// The stored identifier that `name` stands for ("{current}", "{default}", a GUID in any case,
/// a well-known name); empty when the store has no such entry.
std::string ResolveBootIdentifier(const nlohmann::json& store, const std::string& name);

/// The entry with stored identifier `identifier` (compared without case); null when there is
/// none.
nlohmann::json* FindBootEntry(nlohmann::json& store, const std::string& identifier);
const nlohmann::json* FindBootEntry(const nlohmann::json& store, const std::string& identifier);

/// The stored identifiers of the active entries: the Windows boot manager, then those of its
/// display order and tools display order.
std::vector<std::string> ActiveBootEntries(const nlohmann::json& store);
/// Every stored identifier, in store order.
std::vector<std::string> AllBootEntries(const nlohmann::json& store);

/// The listing of the entries `identifiers` as the boot configuration tool prints it: for each,
/// an empty line, the title, a dash underline as long as the title, then one line per element
/// with the key padded to 24 characters; each further identifier of a list on its own line
/// indented to the value column. Lines end in CR LF.
std::string BootListing(const nlohmann::json& store, const std::vector<std::string>& identifiers);

} // namespace win::machine
