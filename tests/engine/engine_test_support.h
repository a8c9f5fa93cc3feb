#pragma once
// Machines with simulated drives, the real engine library, profiles and images for the engine
// tests.
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "win/files.h"
#include "win/paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace enginetest {

/// A drive entry of the machine profile; tests add the fields they need.
inline nlohmann::json Drive(const std::string& model, const std::string& serial,
                            const std::string& revision, int number, uint64_t sectors = 500118192) {
    return {{"model", model},     {"serial", serial}, {"revision", revision},
            {"sectors", sectors}, {"number", number}, {"pace_ms", 0}};
}

/// BaseProfile (C: on GPT disk 0) with these drives.
inline nlohmann::json ProfileWithDrives(const std::vector<nlohmann::json>& drives) {
    nlohmann::json p = qzutest::BaseProfile();
    p["drives"] = nlohmann::json::array();
    for (const auto& d : drives)
        p["drives"].push_back(d);
    return p;
}

inline const std::string kWorkFolder = "C:\\Temp\\QelvariZODUrizavu\\";
inline const std::string kProgramFolder = "C:\\Program\\";

/// One update profile row as the release carries it.
inline std::string ProfileRow(const std::string& model, const std::string& from,
                              const std::string& to, const std::string& image) {
    return "\"" + model + "\",\"" + from + "\",\"" + to + "\",\"" + image +
           "\",\"qelupdater.exe\",\"\",\"S\",\"QELVARI\"\r\n";
}

/// Writes "qelupdater.PRO" with `rows` into a Windows folder of the current machine.
inline void WriteUpdateProfile(const std::string& folder, const std::vector<std::string>& rows) {
    std::string text = "[QelUpdater Update Profile]\r\n";
    for (const auto& row : rows)
        text += row;
    qzutest::WriteHostFile(win::ToHostPath(folder + "qelupdater.PRO"), text);
}

inline const std::string kPayload = "QX500 firmware R0200000 payload";

/// A firmware image of our releases. The hash is the SHA-256 of kPayload; another payload with
/// it makes an image whose hash does not match.
inline std::string FlufImage(const std::string& models, const std::string& revision,
                             const std::string& payload = kPayload) {
    return "FLUF Format 1\r\nmodels=" + models + "\r\nrevision=" + revision +
           "\r\nlength=" + std::to_string(payload.size()) +
           "\r\nsha256=cc7105ea6c7eb7df5178eb8a50c41a94e61e421b254dddc8e3c670f9a0e3b911\r\n\r\n" +
           payload;
}

/// Windows path of the engine library the build made (on Z:, the host root).
inline std::string BuiltEngine() {
    return win::FromHostPath(QZU_BINARY_DIR "/engine/engine.dll");
}

/// Puts the engine library into the work folder, where the program loads it from, and returns
/// its Windows path there.
inline std::string EngineInWorkFolder() {
    std::string path = kWorkFolder + "engine.dll";
    qzutest::WriteHostFile(win::ToHostPath(path),
                           qzutest::ReadHostFile(QZU_BINARY_DIR "/engine/engine.dll"));
    return path;
}

/// The program's view of a machine: system root C:, work and program folders, normal start.
inline void SetProgramFolders() {
    g_UpdaterInfo.launch_type = LAUNCH_NORMAL;
    g_UpdaterInfo.m_strSystemRoot = "C:\\";
    g_UpdaterInfo.m_strTmpPath = kWorkFolder;
    g_UpdaterInfo.m_strExeFolder = kProgramFolder;
    win::SECURITY_ATTRIBUTES ownerOnly; // as the program makes its work folder
    ownerOnly.ownerOnly = true;
    win::CreateDirectoryA("C:\\Temp", nullptr);
    win::CreateDirectoryA(kWorkFolder, &ownerOnly);
    win::CreateDirectoryA(kProgramFolder, nullptr);
}

} // namespace enginetest
