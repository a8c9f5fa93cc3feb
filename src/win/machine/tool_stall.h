#pragma once
// A stand-in tool that stalls at a given command, so a test can kill the program that runs it at
// exactly that point of its work.
#include "win/machine/profile.h"

#include <string>

namespace win::machine {

/// When `failure` is a "stall" for `command`: records a "stalled" event of kind `tool` with the
/// command and this process's id, then waits until the process is killed (never returns).
/// Otherwise returns at once.
void StallIfAsked(const ToolFailure& failure, const std::string& tool, const std::string& command);

} // namespace win::machine
