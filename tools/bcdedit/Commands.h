#pragma once
// The commands of the bcdedit stand-in, each carried out on the machine's boot store.
#include "win/machine/machine.h"

#include <string>
#include <vector>

namespace bcdedit {

/// What a command printed (lines ended by CR LF) and its exit code.
struct Outcome {
    int exitCode = 0;
    std::string text;
};

/// Carries out the command of `arguments` (the command line after the program name).
Outcome Run(const win::machine::Machine& m, const std::vector<std::string>& arguments);

/// An error text as the tool prints it, exit code 1.
Outcome Failure(const std::string& text);

} // namespace bcdedit
