#pragma once
// The batch files the program writes: labels, goto, "if [not] ERRORLEVEL n", %0 to %9, echo to a
// file, and the commands of Commands.h, one line after another.
#include "win/machine/machine.h"

#include <string>
#include <vector>

namespace cmd {

/// Runs the lines of a batch file with `parameters` as %1..%9 (%0 is `file`); returns the last
/// ERRORLEVEL.
int RunBatch(const win::machine::Machine& m, const std::string& file,
             const std::vector<std::string>& lines, const std::vector<std::string>& parameters);

} // namespace cmd
