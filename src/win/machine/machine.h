#pragma once
// The simulated machine: a folder with machine.json (the profile) and state/ (what changes).
#include "win/machine/profile.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace win::machine {

class Machine {
  public:
    std::string folder; ///< host folder of the machine, without a trailing slash
    Profile profile; ///< machine.json's, with the drives and disks attached now (attached_drives.h)

    /// Host path of a file in state/.
    std::string StatePath(const std::string& name) const;
    /// Host folder that drive `letter` maps to; Z is the host root; empty when unmapped. Letters
    /// assigned or removed at run time (state/letters.json) override the profile.
    std::string HostFolderOfDrive(char letter) const;
    /// Letters currently assigned (Z included), in alphabetical order.
    std::string AssignedLetters() const;
    /// Maps drive `letter` (A to Y) to `folder` (relative to the machine folder), or removes it
    /// when `folder` is empty, under the state lock. False when the state cannot be saved.
    bool SetDriveLetter(char letter, const std::string& folder) const;
};

/// Environment variable naming the machine folder.
inline constexpr const char* kMachineVariable = "QZU_MACHINE";

/// Folder of the per-user default machine.
std::string DefaultFolder();

/// Opens the machine named by QZU_MACHINE, or the default one (created from the built-in profile
/// on first use), and makes it current. Returns "" or one error line naming the file and field.
std::string Open();

/// The current machine; opened on first use. A broken profile ends the process with its error
/// line, so nothing runs half-configured.
std::shared_ptr<const Machine> Current();

/// Whether `folder` holds a machine (machine.json or state/).
bool HoldsMachine(const std::string& folder);

/// Creates a machine folder from profile text: validates it, writes machine.json, state/ with the
/// initial registry, and the volume, Windows and TEMP folders. A folder that already holds a
/// machine (machine.json or state/) is refused unless `replace`, which first removes its profile
/// and state. Returns "" or an error line.
std::string Create(const std::string& folder, const std::string& profileText, bool replace = false);

/// Appends one record to the machine's event log (state/events.jsonl) under the state lock.
void LogEvent(const std::string& kind, nlohmann::json details);
/// All records of the event log, oldest first; lines that are not records are reported and
/// skipped.
std::vector<nlohmann::json> ReadEvents(const std::string& machineFolder);

} // namespace win::machine
