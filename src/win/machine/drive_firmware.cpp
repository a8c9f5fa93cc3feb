#include "win/machine/drive_firmware.h"

#include "win/machine/machine.h"

namespace win::machine {
namespace {
constexpr const char* kStateFile = "drives.json";
}

DriveFirmwareState ReadDriveFirmware() {
    DriveFirmwareState state;
    auto doc = nlohmann::json::parse(ReadStateFile(kStateFile), nullptr, false);
    if (!doc.is_object())
        return state;
    for (auto& item : doc.items()) {
        const auto& entry = item.value();
        if (!entry.is_object())
            continue;
        auto text = [&entry](const char* key) {
            auto it = entry.find(key);
            return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        state[item.key()] = DriveFirmware{text("revision"), text("pending")};
    }
    return state;
}

bool WriteDriveFirmware(const DriveFirmwareState& state) {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [serial, fw] : state)
        doc[serial] = {{"revision", fw.revision}, {"pending", fw.pending}};
    return WriteStateFile(kStateFile, doc.dump(2));
}

std::string RunningRevision(const Drive& drive, const DriveFirmwareState& state) {
    auto it = state.find(drive.serial);
    return it == state.end() || it->second.revision.empty() ? drive.revision : it->second.revision;
}

bool PowerCycle() {
    DriveFirmwareState state = ReadDriveFirmware();
    nlohmann::json activated = nlohmann::json::object();
    for (auto& [serial, fw] : state) {
        if (fw.pending.empty())
            continue;
        fw.revision = fw.pending;
        fw.pending.clear();
        activated[serial] = fw.revision;
    }
    if (!WriteDriveFirmware(state))
        return false;
    LogEvent("power_cycle", {{"activated", activated}});
    return true;
}

} // namespace win::machine
