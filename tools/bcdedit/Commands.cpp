/*
 * Carries out bcdedit-style commands on a Machine's boot configuration store, giving each command
 * an exit code and text ending in CRLF. Run picks the command by its first argument, compared
 * without case, and treats no arguments as /enum. Argument counts and switches are checked before
 * the store is read. /enum only reads the store, while each changing command hands Change a
 * function that resolves identifiers on the locked store and either edits it or returns a failure.
 * Change reports a successful edit that was not saved as a write error.
 */
#include "Commands.h"

#include "win/machine/boot_store.h"

#include <algorithm>
#include <strings.h>

namespace bcdedit {
namespace {

using nlohmann::json;
using win::machine::Machine;

constexpr const char* kDone = "The operation completed successfully.";

// Switches and types match without regard to case, so /ENUM and /enum are the same.
bool Is(const std::string& word, const char* name) {
    return ::strcasecmp(word.c_str(), name) == 0;
}

Outcome Said(const std::string& text) {
    return {0, text + "\r\n"};
}

Outcome Syntax(const std::string& first) {
    return Failure(first + "\r\nRun \"bcdedit /?\" for command line assistance.\r\nThe parameter "
                           "is incorrect.");
}

Outcome NoSuchEntry() {
    return Failure("An error occurred while attempting to reference the specified entry.\r\nThe "
                   "system cannot find the file specified.");
}

Outcome NotSaved() {
    return Failure("An error occurred while attempting to write the boot configuration data "
                   "store.\r\nThe system cannot write to the specified device.");
}

bool IsWellKnown(const json& store, const std::string& identifier) {
    return identifier == "{bootmgr}" || identifier == "{fwbootmgr}" ||
           identifier == store.value("current", "");
}

// Changes the store under the state lock. `change` resolves what it needs on the store it is
// given and either edits it and says so, or leaves it and returns the failure.
Outcome Change(const Machine& m, const std::function<Outcome(json& store)>& change) {
    Outcome outcome;
    bool saved = win::machine::ChangeBootStore(m, [&](json& store) {
        outcome = change(store);
        return outcome.exitCode == 0;
    });
    // A failing change is returned as it is. A successful one is returned only if ChangeBootStore
    // also saved it; otherwise the caller gets the write error with exit code 1.
    return outcome.exitCode != 0 || saved ? outcome : NotSaved();
}

Outcome Enumerate(const Machine& m, const std::vector<std::string>& args) {
    if (args.size() > 2)
        return Syntax("The parameter is incorrect.");
    json store = win::machine::ReadBootStore(m);
    // args[0] is the verb, and an optional second word picks what to list, "active" by default.
    std::string which = args.size() == 2 ? args[1] : "active";
    std::vector<std::string> listed;
    if (Is(which, "active")) {
        listed = win::machine::ActiveBootEntries(store);
    } else if (Is(which, "all")) {
        listed = win::machine::AllBootEntries(store);
    } else if (which.starts_with("{")) {
        std::string id = win::machine::ResolveBootIdentifier(store, which);
        if (id.empty())
            return NoSuchEntry();
        listed = {id};
    } else {
        return Syntax("The specified type is not valid: " + which);
    }
    return {0, win::machine::BootListing(store, listed)};
}

// Adds `entry` under a new identifier at the end of the store.
std::string Add(json& store, json entry) {
    std::string id = win::machine::NewBootIdentifier();
    // The identifier is always replaced, so a copied entry never keeps its source's.
    entry["identifier"] = id;
    store["entries"].push_back(std::move(entry));
    return id;
}

Outcome Copy(const Machine& m, const std::vector<std::string>& args) {
    // Expected form: /copy <entry> /d <description>.
    if (args.size() != 4 || !Is(args[2], "/d"))
        return Syntax("The parameter is incorrect.");
    return Change(m, [&](json& store) {
        const json* source =
            win::machine::FindBootEntry(store, win::machine::ResolveBootIdentifier(store, args[1]));
        if (!source)
            return NoSuchEntry();
        // The copy is taken before Add appends to the entries array, since that append may move
        // the entry source points at.
        json copy = *source;
        copy["elements"]["description"] = args[3];
        return Said("The entry was successfully copied to " + Add(store, copy) + ".");
    });
}

Outcome Create(const Machine& m, const std::vector<std::string>& args) {
    std::string description, application;
    bool hasDescription = false;
    // Switches come in pairs from index 1. An unknown one is reported before the count check, and
    // an unpaired last word is left to that check. For /create /d Disk /application bootsector the
    // pairs sit at (1,2) and (3,4), five words in all.
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        if (Is(args[i], "/d")) {
            description = args[i + 1];
            hasDescription = true;
        } else if (Is(args[i], "/application")) {
            application = args[i + 1];
        } else {
            return Syntax("Invalid command line switch: " + args[i]);
        }
    }
    if (args.size() != 5 || !hasDescription)
        return Syntax("The parameter is incorrect.");
    // Only the bootsector application type is created.
    if (!Is(application, "bootsector"))
        return Syntax("The application type specified is not valid.");
    return Change(m, [&](json& store) {
        json entry = {{"type", "Real-mode Boot Sector"},
                      {"elements", {{"description", description}}}};
        return Said("The entry " + Add(store, entry) + " was successfully created.");
    });
}

Outcome Set(const Machine& m, const std::vector<std::string>& args) {
    if (args.size() < 4)
        return Syntax("The parameter is incorrect.");
    // Form: /set <entry> <element> <value>.... Values start at index 3, so the count check above
    // leaves at least one.
    const std::string element = args[2];
    std::vector<std::string> values(args.begin() + 3, args.end());
    bool list = win::machine::IsListElement(element);
    if (!win::machine::IsKnownElement(element))
        return Failure("The element data type specified is not recognized, or does not apply to "
                       "the specified entry.\r\nRun \"bcdedit /?\" for command line "
                       "assistance.\r\nElement not found.");
    // A single-valued element takes exactly one value, while list elements take one or more.
    if (!list && values.size() != 1)
        return Syntax("The parameter is incorrect.");
    return Change(m, [&](json& store) {
        json* entry =
            win::machine::FindBootEntry(store, win::machine::ResolveBootIdentifier(store, args[1]));
        if (!entry)
            return NoSuchEntry();
        // Plain elements store the value text as given; identifier and list elements store
        // resolved identifiers.
        if (!list && !win::machine::IsIdentifierElement(element)) {
            (*entry)["elements"][element] = values[0];
            return Said(kDone);
        }
        json ids = json::array();
        // All values are resolved before the entry is written, so one unknown identifier fails the
        // command and leaves the entry as it was.
        for (const std::string& value : values) {
            std::string id = win::machine::ResolveBootIdentifier(store, value);
            if (id.empty())
                return NoSuchEntry();
            ids.push_back(id);
        }
        (*entry)["elements"][element] = list ? ids : ids[0];
        return Said(kDone);
    });
}

Outcome Delete(const Machine& m, const std::vector<std::string>& args) {
    // Form: /delete <entry>, with an optional /f as the third word, which well-known entries
    // require.
    bool force = args.size() == 3 && Is(args[2], "/f");
    if (args.size() != 2 && !force)
        return Syntax("The parameter is incorrect.");
    return Change(m, [&](json& store) {
        std::string id = win::machine::ResolveBootIdentifier(store, args[1]);
        if (id.empty())
            return NoSuchEntry();
        if (IsWellKnown(store, id) && !force)
            return Failure("The specified entry is a well-known entry and is deleted only with "
                           "/f.\r\nThe parameter is incorrect.");
        // Rebuilding the array keeps each entry whose identifier differs, so every entry carrying
        // the identifier goes.
        json kept = json::array();
        for (json& entry : store["entries"])
            if (entry["identifier"] != id)
                kept.push_back(std::move(entry));
        store["entries"] = std::move(kept);
        // As the real tool does by default, the entry also leaves every list naming it.
        for (json& entry : store["entries"]) {
            json& elements = entry["elements"];
            for (auto it = elements.begin(); it != elements.end();) {
                // Lists drop every occurrence of the identifier, and a single identifier element
                // naming it is removed from the entry. erase gives the next position, so the
                // iterator is not advanced twice.
                if (it->is_array())
                    it->erase(std::remove(it->begin(), it->end(), json(id)), it->end());
                if (win::machine::IsIdentifierElement(it.key()) && *it == id)
                    it = elements.erase(it);
                else
                    ++it;
            }
        }
        return Said(kDone);
    });
}

Outcome BootSequence(const Machine& m, const std::vector<std::string>& args) {
    // /addfirst counts only as the third of exactly three words, so it takes one entry. In
    // /bootsequence {a} {b} /addfirst it stays in the named list and is rejected below as a
    // switch.
    bool addFirst = args.size() == 3 && Is(args[2], "/addfirst");
    if (args.size() < 2)
        return Syntax("The parameter is incorrect.");
    std::vector<std::string> named(args.begin() + 1, args.end() - (addFirst ? 1 : 0));
    return Change(m, [&](json& store) {
        json* manager = win::machine::FindBootEntry(store, "{bootmgr}");
        if (!manager)
            return NoSuchEntry();
        json ids = json::array();
        for (const std::string& name : named) {
            if (name.starts_with("/"))
                return Syntax("Invalid command line switch: " + name);
            std::string id = win::machine::ResolveBootIdentifier(store, name);
            if (id.empty())
                return NoSuchEntry();
            ids.push_back(id);
        }
        json& sequence = (*manager)["elements"]["bootsequence"];
        // With /addfirst, an existing sequence keeps its other entries and gets the named one
        // moved to its front, with no duplicate left. Otherwise, including when no sequence exists
        // yet, the named list replaces it.
        if (addFirst && sequence.is_array()) {
            sequence.erase(std::remove(sequence.begin(), sequence.end(), ids[0]), sequence.end());
            sequence.insert(sequence.begin(), ids[0]);
        } else {
            sequence = ids;
        }
        return Said(kDone);
    });
}

} // namespace

Outcome Failure(const std::string& text) {
    return {1, text + "\r\n"};
}

Outcome Run(const Machine& m, const std::vector<std::string>& args) {
    // No arguments behave as /enum with no type, which lists the active entries.
    if (args.empty() || Is(args[0], "/enum"))
        return Enumerate(m, args.empty() ? std::vector<std::string>{"/enum"} : args);
    const std::string& verb = args[0];
    if (Is(verb, "/copy"))
        return Copy(m, args);
    if (Is(verb, "/create"))
        return Create(m, args);
    if (Is(verb, "/set"))
        return Set(m, args);
    if (Is(verb, "/delete"))
        return Delete(m, args);
    if (Is(verb, "/bootsequence"))
        return BootSequence(m, args);
    return Syntax("Invalid command line switch: " + verb);
}

} // namespace bcdedit
