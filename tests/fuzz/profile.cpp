// Fuzzes the update profile and the option file readers: the input is written as both files.
#include "app/UpdaterInfo.h"
#include "update/FirmwareUpdate.h"
#include "update/UpdateProfile.h"
#include "win/files.h"
#include "win/machine/machine.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kMachineProfile = R"json({
  "name": "fuzz",
  "windows": { "major": 6, "minor": 1, "build": 7601, "product_type": 1,
               "architecture": "x64", "wow64": true, "windows_directory": "C:\\Windows" },
  "user": { "name": "fuzzer", "administrator": true },
  "environment": { "TEMP": "C:\\Temp", "SystemDrive": "C:" },
  "disks": [ { "number": 0, "style": "gpt", "sectors": 500118192, "partitions": [
    { "kind": "basic", "filesystem": "NTFS", "sectors": 499000000, "letter": "C",
      "folder": "volumes/C" } ] } ]
})json";

char g_machineFolder[] = "/tmp/qzu-fuzz-profile-XXXXXX";

void RemoveMachine() {
    std::filesystem::remove_all(g_machineFolder);
}

// One machine for the whole run; each input only rewrites the two files.
bool MakeMachine() {
    if (!::mkdtemp(g_machineFolder))
        std::abort();
    std::atexit(RemoveMachine);
    if (!win::machine::Create(g_machineFolder, kMachineProfile).empty())
        std::abort();
    ::setenv(win::machine::kMachineVariable, g_machineFolder, 1);
    if (!win::machine::Open().empty())
        std::abort();
    g_UpdaterInfo.launch_type = LAUNCH_NORMAL;
    g_UpdaterInfo.m_strTmpPath = "C:\\Temp\\QelvariZODUrizavu\\";
    g_UpdaterInfo.m_strExeFolder = "C:\\prog\\";
    win::CreateDirectoryA(g_UpdaterInfo.m_strTmpPath, nullptr);
    return true;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    win::FILE* file = win::fopen(path, "wb");
    if (!file)
        std::abort();
    win::fwrite(data, 1, size, file);
    win::fclose(file);
}

bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = MakeMachine();
    (void)ready;
    WriteFile(g_UpdaterInfo.m_strTmpPath + "qelupdater.PRO", data, size);
    WriteFile(g_UpdaterInfo.m_strTmpPath + "QelUpdater.cfg", data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);
    auto contains = [&](const std::string& text) { return input.find(text) != std::string::npos; };

    static const char* const kDrives[][2] = {{"Qelvari QX100 128GB", "R0100000"},
                                             {"Qelvari QX100 128GB", "R0200000"},
                                             {"Qelvari QX200 256GB", ""},
                                             {"", ""}};
    static const char* const kTags[] = {"[NOTSUPPORTFFU_PASSWORDLOCK]", "[STOP_EXPRESSCACHE]",
                                        "[USE_MIXEDFFU]"};
    FirmwareUpdate update;
    for (const auto& [model, revision] : kDrives) {
        std::string newRevision, image;
        // A match names a model of the file and delivers texts of it without NUL bytes; no match
        // delivers nothing.
        if (ReadConfigFile(model, revision, newRevision, image)) {
            if (!*model || !contains(model) || !contains(newRevision) || !contains(image) ||
                HasNul(newRevision) || HasNul(image))
                std::abort();
        } else if (!newRevision.empty() || !image.empty()) {
            std::abort();
        }
        for (const char* tag : kTags)
            if (update.IsOptionSet(tag, model, revision) &&
                (!*model || !contains(tag) || !contains(model)))
                std::abort();
    }
    std::string rows = GetTargetDrives();
    if (!rows.empty() &&
        (!contains("Qelvari") || HasNul(rows) || !rows.starts_with("<tr><td class='tableModel'>")))
        std::abort();
    return 0;
}
