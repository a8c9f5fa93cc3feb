/*
 * Gives the state of each service the machine's profile names, where state/services.json holds
 * changes made since start that override the profile's values. Reads take no lock; SetServiceState
 * writes under the state lock through ChangeStateObject. Both paths pass CheckServices, so any
 * file entry other than "running" or "stopped" is reported and dropped.
 */
#include "win/machine/services.h"

#include "win/machine/state_file.h"

#include <strings.h>

namespace win::machine {
namespace {

using nlohmann::json;

constexpr const char* kStateFile = "services.json";

void CheckServices(json& doc, StateProblems& problems) {
    for (auto it = doc.begin(); it != doc.end();) {
        if (*it == "running" || *it == "stopped") {
            ++it;
            continue;
        }
        problems.Bad("service '" + it.key() + "'", "expected \"running\" or \"stopped\"");
        // erase returns the next element, so the loop moves on without incrementing.
        it = doc.erase(it);
    }
}

} // namespace

std::map<std::string, std::string> ServiceStates(const Machine& m) {
    std::map<std::string, std::string> states = m.profile.services;
    json changed = ReadStateObject(m.StatePath(kStateFile), CheckServices).doc;
    // Only names in the profile are kept; an entry in the file for any other name never reaches
    // the result.
    for (auto& [name, state] : states)
        if (auto it = changed.find(name); it != changed.end())
            state = it->get<std::string>();
    return states;
}

std::string ServiceName(const Machine& m, const std::string& name) {
    for (const auto& [known, state] : m.profile.services)
        if (::strcasecmp(known.c_str(), name.c_str()) == 0)
            return known;
    return "";
}

bool SetServiceState(const Machine& m, const std::string& name, const std::string& state) {
    auto changed = ChangeStateObject(m.StatePath(kStateFile), CheckServices, [&](json& doc) {
        doc[name] = state;
        return true;
    });
    return changed == StateChange::Saved;
}

} // namespace win::machine
