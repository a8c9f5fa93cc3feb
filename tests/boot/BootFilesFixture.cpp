/*
 * Helpers for the boot-file tests. They list host folders and read host files, and they build
 * machine profiles from the base profile with a chosen disk style and long mode. They also start a
 * test machine and then fill the program's state record for it with PrepareBootRun, taking GPT
 * from the profile's disk 0 style.
 */
#include "boot/BootFilesFixture.h"

#include "core/UpdaterInfo.h"
#include "win/paths.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qzutest {

std::vector<std::string> FolderContents(const std::string& folder, const std::string& skip) {
    std::vector<std::string> contents;
    std::error_code ec;
    // The error_code overload means a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        std::string relative = fs::relative(entry.path(), folder).generic_string();
        if (entry.is_directory())
            relative += "/";
        // This is a plain prefix test on the relative path, so a skip of "EFI" also drops "EFIx/";
        // an empty skip keeps every entry.
        if (skip.empty() || !relative.starts_with(skip))
            contents.push_back(relative);
    }
    // The list is sorted so tests can compare it without depending on the order the directory is
    // walked in.
    std::sort(contents.begin(), contents.end());
    return contents;
}

std::string FirstLine(const std::string& path) {
    std::string text = ReadHostFile(path);
    // When there is no line feed, find gives npos and substr keeps the whole text. A CR LF file
    // keeps its trailing '\r' in the result.
    return text.substr(0, text.find('\n'));
}

nlohmann::json BootProfile(const std::string& style, bool longMode) {
    nlohmann::json profile = BaseProfile();
    profile["disks"][0]["style"] = style;
    profile["windows"]["long_mode"] = longMode;
    return profile;
}

std::string BuiltProgramFolder() {
    return win::FromHostPath(QZU_PROGRAM_DIR) + "\\";
}

std::unique_ptr<TestMachine> StartBootMachine(const nlohmann::json& profile,
                                              const std::string& programFolder) {
    // The machine is built before PrepareBootRun so the work folder, the system scan and the drive
    // lock all act on this machine.
    auto machine = std::make_unique<TestMachine>(profile);
    PrepareBootRun(profile["disks"][0]["style"] == "gpt", programFolder);
    return machine;
}

} // namespace qzutest
