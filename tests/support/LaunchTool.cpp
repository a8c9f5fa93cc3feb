#include "support/LaunchTool.h"

#include "support/TestMachine.h"

#include <filesystem>

namespace qzutest {

void InstallInSystem32(const TestMachine& machine, const std::string& name) {
    std::filesystem::copy_file(QZU_PROGRAM_DIR "/qzu-launch-tool.exe",
                               machine.Host("C:\\Windows\\System32\\" + name),
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace qzutest
