/*
 * Copies one of the program's embedded resources into a file: it finds, loads and locks the
 * resource, then writes its bytes whole to a newly created file. Every failure is traced and
 * returned as false, and a partly written file is removed.
 */
#include "app/Payload.h"

#include "util/DebugTrace.h"
#include "win/files.h"
#include "win/modules.h"

namespace {
constexpr const char* kModule = "Payload";
} // namespace

bool ExtractResource(const char* type, int id, const std::string& targetPath) {
    win::HRSRC resource = win::FindResourceA(nullptr, id, type);
    win::HGLOBAL loaded = resource ? win::LoadResource(nullptr, resource) : nullptr;
    // Each step runs only when the one before succeeded, so data is null whenever any of the three
    // fails.
    const void* data = loaded ? win::LockResource(loaded) : nullptr;
    if (!data) {
        DebugTrace("%s--ExtractResource: no resource %s %d\n", kModule, type, id);
        return false;
    }
    win::DWORD size = win::SizeofResource(nullptr, resource);
    // A new file rather than one truncated in place: a running copy may still have the old
    // library mapped.
    win::DeleteFileA(targetPath);
    win::FILE* out = win::fopen(targetPath, "wb");
    if (!out) {
        DebugTrace("%s--ExtractResource: cannot create %s (error %u)\n", kModule,
                   targetPath.c_str(), win::GetLastError());
        return false;
    }
    bool written = win::fwrite(data, 1, size, out) == size;
    // fclose runs even after a short write, so the handle is always closed; success needs both
    // steps.
    written = win::fclose(out) == 0 && written;
    if (!written) {
        DebugTrace("%s--ExtractResource: cannot write %s\n", kModule, targetPath.c_str());
        win::DeleteFileA(targetPath);
    }
    return written;
}
