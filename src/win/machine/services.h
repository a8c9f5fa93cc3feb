#pragma once
// The machine's services and whether each runs: the profile names them and their state at start,
// state/services.json what the service tool changed since.
#include "win/machine/machine.h"

#include <map>
#include <string>

namespace win::machine {

/// Every service of `m` (by its profile name) with "running" or "stopped".
std::map<std::string, std::string> ServiceStates(const Machine& m);

/// The profile's name of service `name` (compared without case); empty when there is none.
std::string ServiceName(const Machine& m, const std::string& name);

/// Records that service `name` (a profile name) is now `state`, under the state lock. False when
/// the state cannot be saved.
bool SetServiceState(const Machine& m, const std::string& name, const std::string& state);

} // namespace win::machine
