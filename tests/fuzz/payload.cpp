// Fuzzes the payload extraction: the input becomes a program file, and the files written from it
// must equal what a whole-file reading of the same bytes gives. The first input byte chooses the
// header check (bit 0) and a filler before the rest (bits 1-7) that moves the input across the
// first cut between two reads.
#include "app/Payload.h"
#include "core/PayloadMarkers.h"
#include "core/UpdaterInfo.h"
#include "fuzz_machine.h"

#include <cstdint>
#include <optional>
#include <string>

using namespace payload;

namespace {

const char* const kOutputs[] = {"QelUpdater.cfg", "qelupdater.PRO", "update.flu"};

// One machine for the whole run, removed when the run ends.
bool MakeMachine() {
    fuzzsupport::MakeMachine();
    g_UpdaterInfo.m_strExePath = "C:\\rel\\prog.exe";
    g_UpdaterInfo.m_strTmpPath = "C:\\Temp\\QelvariZODUrizavu\\";
    win::CreateDirectoryA("C:\\rel", nullptr);
    win::CreateDirectoryA(g_UpdaterInfo.m_strTmpPath, nullptr);
    return true;
}

std::optional<std::string> ReadFile(const std::string& path) {
    win::FILE* file = win::fopen(path, "rb");
    if (!file)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (size_t n; (n = win::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    win::fclose(file);
    return bytes;
}

// The files the extraction must write, read from the whole file at once.
struct Expected {
    bool result = false;
    int noFwCheck = 0;
    std::optional<std::string> files[3];
};

Expected Reference(const std::string& file, int noFwCheck) {
    Expected e;
    e.noFwCheck = noFwCheck;
    size_t start = file.rfind(kOptionMarker);
    if (start == std::string::npos)
        return e;
    size_t profile = file.find(kProfileMarker, start);
    e.files[0] = file.substr(start, profile == std::string::npos ? profile : profile - start);
    if (e.files[0]->find(kNoFwCheckMarker) != std::string::npos)
        e.noFwCheck = 1;
    if (profile == std::string::npos)
        return e;
    std::string_view imageMarker = e.noFwCheck ? kStartMarker : kImageHeader;
    size_t found = file.find(imageMarker, profile);
    if (found == std::string::npos) {
        e.files[1] = file.substr(profile);
        return e;
    }
    size_t image = e.noFwCheck ? found + kStartMarker.size() : found;
    e.files[1] = file.substr(profile, image - profile);
    size_t end = file.find(kEndMarker, image);
    if (end == std::string::npos)
        end = file.size() >= image + 32 ? file.size() - 32 : image;
    e.files[2] = file.substr(image, end - image);
    e.result = true;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = MakeMachine();
    (void)ready;
    if (size == 0)
        return 0;
    int noFwCheck = data[0] & 1;
    size_t filler = data[0] >> 1 ? 32700 + (data[0] >> 1) : 0;
    std::string file(filler, 'x');
    file.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzzsupport::WriteWholeFile(g_UpdaterInfo.m_strExePath, file.data(), file.size());
    for (const char* name : kOutputs)
        win::DeleteFileA(g_UpdaterInfo.m_strTmpPath + name);

    g_UpdaterInfo.m_bNoFwCheck = noFwCheck;
    bool result = extractDataFiles();
    Expected expected = Reference(file, noFwCheck);
    if (result != expected.result || g_UpdaterInfo.m_bNoFwCheck != expected.noFwCheck)
        std::abort();
    for (int i = 0; i < 3; ++i)
        if (ReadFile(g_UpdaterInfo.m_strTmpPath + kOutputs[i]) != expected.files[i])
            std::abort();
    return 0;
}
