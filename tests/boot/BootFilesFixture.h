#pragma once
// A test machine set up for the boot files of a boot-time update: the work folder, the program's
// "Img" folder, the menu templates and a selected drive, and what its volumes hold.
#include "boot/BootRun.h"
#include "support/TestMachine.h"

#include <memory>
#include <string>
#include <vector>

namespace qzutest {

/// What a host folder holds, as sorted relative paths ("EFI/Boot/vmlinuz", folders ending in
/// "/"), leaving out those starting with `skip` (when not empty).
std::vector<std::string> FolderContents(const std::string& folder, const std::string& skip = "");

/// The first line of a host file; empty when it is missing.
std::string FirstLine(const std::string& path);

/// A profile with the base machine's system disk in `style` ("gpt" or "mbr") and the processor's
/// long mode as given.
nlohmann::json BootProfile(const std::string& style, bool longMode);

/// Makes `profile` the current machine and PrepareBootRun for it (GPT from its disk 0).
std::unique_ptr<TestMachine> StartBootMachine(const nlohmann::json& profile,
                                              const std::string& programFolder);

/// The program folder of the build, as a Windows path ending in a backslash.
std::string BuiltProgramFolder();

/// Host folders of the machine's volumes.
inline std::string EspFolder(const TestMachine& m) {
    return m.folder + "/volumes/esp";
}
inline std::string CFolder(const TestMachine& m) {
    return m.folder + "/volumes/C";
}

} // namespace qzutest
