#include "support/LaunchTool.h"

#include <cstdio>
#include <filesystem>

namespace qzutest {

std::string Lines(int count) {
    std::string text;
    char line[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "line %06d\n", i);
        text += line;
    }
    return text;
}

void InstallInSystem32(const TestMachine& machine, const std::string& name) {
    std::filesystem::copy_file(kLaunchTool, machine.Host("C:\\Windows\\System32\\" + name),
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace qzutest
