// Fuzzes the update profile and the option file readers: the input is written as both files.
#include "core/UpdaterInfo.h"
#include "fuzz_machine.h"
#include "update/FirmwareUpdate.h"
#include "update/UpdateProfile.h"

#include <cstdint>
#include <string>

namespace {

// One machine for the whole run; each input only rewrites the two files.
bool MakeMachine() {
    fuzzsupport::MakeMachine();
    g_UpdaterInfo.launch_type = LAUNCH_NORMAL;
    g_UpdaterInfo.m_strTmpPath = "C:\\Temp\\QelvariZODUrizavu\\";
    g_UpdaterInfo.m_strExeFolder = "C:\\prog\\";
    win::CreateDirectoryA(g_UpdaterInfo.m_strTmpPath, nullptr);
    return true;
}

bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = MakeMachine();
    (void)ready;
    fuzzsupport::WriteWholeFile(g_UpdaterInfo.m_strTmpPath + "qelupdater.PRO", data, size);
    fuzzsupport::WriteWholeFile(g_UpdaterInfo.m_strTmpPath + "QelUpdater.cfg", data, size);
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
