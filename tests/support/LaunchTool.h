#pragma once
// The launch tool (tests/helpers/launch_tool.cpp), a small command-line program the process and
// launcher tests start through the Windows layer.
#include "support/TestMachine.h"

#include <string>

namespace qzutest {

/// The tool as built, in the program's folder.
inline constexpr const char* kLaunchTool = QZU_PROGRAM_DIR "/qzu-launch-tool.exe";

/// What "lines `count`" prints: numbered lines of 12 bytes.
std::string Lines(int count);

/// Copies the tool into `machine`'s System32 folder as `name` (with its extension).
void InstallInSystem32(const TestMachine& machine, const std::string& name);

} // namespace qzutest
