/*
 * Keeps, per drive serial, a running and a pending firmware revision in drives.json.
 * ChangeDriveFirmware turns the document into a map, lets the caller edit the map, and writes the
 * whole map back. PowerCycle uses it to make pending revisions the running ones and then logs what
 * changed. RunningRevision falls back to the profile's revision when the state file has none.
 */
#include "win/machine/drive_firmware.h"

#include "win/machine/machine.h"
#include "win/machine/state_file.h"

namespace win::machine {
namespace {

using nlohmann::json;

constexpr const char* kStateFile = "drives.json";
constexpr const char* kFields[] = {"revision", "pending"};

// Keeps drive entries of text fields only; a bad field is dropped, the rest of its drive kept.
void CheckDrives(json& doc, StateProblems& problems) {
    // Each drive entry is kept, even with no fields left; only non-objects are dropped whole.
    for (auto drive = doc.begin(); drive != doc.end();) {
        std::string where = "drive '" + drive.key() + "'";
        if (!drive->is_object()) {
            problems.Bad(where, "expected an object with a revision and a pending revision");
            drive = doc.erase(drive);
            continue;
        }
        for (auto field = drive->begin(); field != drive->end();) {
            bool known = field.key() == kFields[0] || field.key() == kFields[1];
            if (known && field->is_string()) {
                ++field;
                continue;
            }
            problems.Bad(where + " field '" + field.key() + "'",
                         known ? "expected a text" : "unknown field");
            field = drive->erase(field);
        }
        ++drive;
    }
}

DriveFirmwareState FromJson(const json& doc) {
    DriveFirmwareState state;
    for (auto& [serial, fields] : doc.items())
        state[serial] = DriveFirmware{fields.value(kFields[0], ""), fields.value(kFields[1], "")};
    return state;
}

json ToJson(const DriveFirmwareState& state) {
    json doc = json::object();
    for (const auto& [serial, fw] : state)
        doc[serial] = {{kFields[0], fw.revision}, {kFields[1], fw.pending}};
    return doc;
}

} // namespace

DriveFirmwareState ReadDriveFirmware() {
    return FromJson(ReadStateObject(Current()->StatePath(kStateFile), CheckDrives).doc);
}

bool ChangeDriveFirmware(const std::function<void(DriveFirmwareState&)>& change) {
    auto changed = ChangeStateObject(Current()->StatePath(kStateFile), CheckDrives, [&](json& doc) {
        DriveFirmwareState state = FromJson(doc);
        change(state);
        doc = ToJson(state);
        // The callback cannot decline, so a save is always attempted.
        return true;
    });
    return changed == StateChange::Saved;
}

std::string RunningRevision(const Drive& drive, const DriveFirmwareState& state) {
    auto it = state.find(drive.serial);
    // An empty stored revision falls back to the profile's: {"revision": "", "pending":
    // "R0200000"} still runs drive.revision.
    return it == state.end() || it->second.revision.empty() ? drive.revision : it->second.revision;
}

bool PowerCycle() {
    json activated = json::object();
    bool saved = ChangeDriveFirmware([&](DriveFirmwareState& state) {
        // Only drives with a pending revision change: pending "R0200000" becomes the revision and
        // pending is cleared, so a second power cycle activates nothing.
        for (auto& [serial, fw] : state) {
            if (fw.pending.empty())
                continue;
            fw.revision = fw.pending;
            fw.pending.clear();
            activated[serial] = fw.revision;
        }
    });
    if (!saved)
        return false;
    // Logged only after the save, and also when no drive changed, with an empty "activated".
    LogEvent("power_cycle", {{"activated", activated}});
    return true;
}

} // namespace win::machine
