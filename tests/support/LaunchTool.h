#pragma once
// The launch tool (tests/helpers/launch_tool.cpp), a small command-line program the process and
// launcher tests start through the Windows layer. The tool itself uses only Lines.
#include <cstdio>
#include <string>

namespace qzutest {

class TestMachine;

/// What "lines `count`" prints: numbered lines of 12 bytes.
inline std::string Lines(int count) {
    std::string text;
    char line[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "line %06d\n", i);
        text += line;
    }
    return text;
}

/// Copies the tool, as built in the program's folder, into `machine`'s System32 folder as `name`
/// (with its extension).
void InstallInSystem32(const TestMachine& machine, const std::string& name);

} // namespace qzutest
