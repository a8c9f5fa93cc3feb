#pragma once
// Drives plugged in or unplugged while the machine runs. state/attached.json lists the drives and
// disks attached now, in the profile's own form; a list it does not hold is the profile's.
#include "win/machine/profile.h"

#include <nlohmann/json.hpp>
#include <string>

namespace win::machine {

class Machine;

inline constexpr const char* kAttachedFile = "attached.json";

/// Gives the profile of `m` the drives and disks its state lists as attached now. Bad entries
/// are reported (file and entry) and left out.
void ApplyAttached(Machine& m);

/// Plugs a drive into the current machine. `drive` is an entry of the profile's "drives" list;
/// its "number" defaults to the lowest one no disk or drive uses, and its "bus" ("sata" when
/// absent) is the bus of the raw disk plugged with it. Saved under the state lock, then
/// announced to running programs and logged. Returns "" or one error line.
std::string PlugDrive(const nlohmann::json& drive);

/// Unplugs the drive with serial `serial` and the disk of its number, then announces and logs
/// the removal. The disk of the Windows volume is refused. Returns "" or one error line.
std::string UnplugDrive(const std::string& serial);

/// The device-interface name Windows gives the disk of `drive` on `bus`: IDE for SATA, USBSTOR
/// for USB, SCSI for the rest.
std::string DiskInterfaceName(const Drive& drive, const std::string& bus);

} // namespace win::machine
