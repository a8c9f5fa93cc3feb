#pragma once
// The firmware the machine's simulated drives run, kept in state/drives.json by serial number:
// written by the drive engine after a download, read by the engine and the machine tool.
#include "win/machine/profile.h"

#include <functional>
#include <map>
#include <string>

namespace win::machine {

struct DriveFirmware {
    std::string revision; ///< the revision the drive runs; empty: the one of its profile
    std::string pending;  ///< sent in a mode that activates at the next power cycle
};

using DriveFirmwareState = std::map<std::string, DriveFirmware>;

/// The current machine's firmware state; empty when nothing was ever sent. Bad entries are
/// reported and left out.
DriveFirmwareState ReadDriveFirmware();
/// Lets `change` edit the firmware state under the machine's state lock, so changes of other
/// threads and processes are kept; false when it cannot be saved.
bool ChangeDriveFirmware(const std::function<void(DriveFirmwareState&)>& change);

/// The revision `drive` reports now.
std::string RunningRevision(const Drive& drive, const DriveFirmwareState& state);

/// Switches the machine off and on: every drive with pending firmware starts running it.
/// Returns false when the state cannot be written.
bool PowerCycle();

} // namespace win::machine
