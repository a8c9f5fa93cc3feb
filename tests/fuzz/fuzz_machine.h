#pragma once
// One simulated machine for a whole fuzzing run (C: with TEMP at C:\Temp), removed at the end.
#include "win/files.h"
#include "win/machine/machine.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

inline constexpr const char* kMachineProfile = R"json({
  "name": "fuzz",
  "windows": { "major": 6, "minor": 1, "build": 7601, "product_type": 1,
               "architecture": "x64", "wow64": true, "windows_directory": "C:\\Windows" },
  "user": { "name": "fuzzer", "administrator": true },
  "environment": { "TEMP": "C:\\Temp", "SystemDrive": "C:" },
  "disks": [ { "number": 0, "style": "gpt", "sectors": 500118192, "partitions": [
    { "kind": "basic", "filesystem": "NTFS", "sectors": 499000000, "letter": "C",
      "folder": "volumes/C" } ] } ]
})json";

inline std::string& MachineFolder() {
    static std::string folder;
    return folder;
}

/// Creates the machine and makes it current; aborts when that fails.
inline void MakeMachine() {
    char folder[] = "/tmp/qzu-fuzz-XXXXXX";
    if (!::mkdtemp(folder) || !win::machine::Create(folder, kMachineProfile).empty())
        std::abort();
    MachineFolder() = folder;
    std::atexit([] { std::filesystem::remove_all(MachineFolder()); });
    ::setenv(win::machine::kMachineVariable, folder, 1);
    if (!win::machine::Open().empty())
        std::abort();
}

/// Writes a file whole on the machine; aborts when that fails.
inline void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    win::FILE* file = win::fopen(path, "wb");
    if (!file || win::fwrite(data, 1, size, file) != size)
        std::abort();
    win::fclose(file);
}

} // namespace fuzzsupport
