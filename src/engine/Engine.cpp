/*
 * Loads the drive engine library and looks up each export by name into a function-pointer field.
 * Each wrapper returns -1 or null instead of calling through a missing export. ReleaseEngine
 * unselects the drive, clears the scan flags, then frees the library and nulls every pointer.
 * DoDeviceScan and CopyDevice share m_recordMutex, so a rescan and a record copy never overlap.
 */
#include "engine/Engine.h"

#include "util/DebugTrace.h"
#include "win/files.h"
#include "win/modules.h"

#include <type_traits>

namespace {

constexpr const char* kModule = "Engine";

// Every export with its name: the one list for looking them up and for forgetting them.
template <class Visit> void ForEachExport(Engine& e, Visit visit) {
// #field turns each member name into the export name, so a field must be named exactly as the
// library exports it.
#define QZU_ENGINE_EXPORT(field) visit(e.field, #field)
    QZU_ENGINE_EXPORT(engDoDeviceScan);
    QZU_ENGINE_EXPORT(engDeviceOpen);
    QZU_ENGINE_EXPORT(engDeviceOpenCSMI);
    QZU_ENGINE_EXPORT(engGetDevice);
    QZU_ENGINE_EXPORT(engUpdateDevice);
    QZU_ENGINE_EXPORT(engSelectDevice);
    QZU_ENGINE_EXPORT(engSelectDevicebyDriveNum);
    QZU_ENGINE_EXPORT(engUnselectDevice);
    QZU_ENGINE_EXPORT(engGetSelectedDriveNum);
    QZU_ENGINE_EXPORT(engSelectedDeviceInfo);
    QZU_ENGINE_EXPORT(engDownloadMicrocode);
    QZU_ENGINE_EXPORT(engSmartSelfTest);
    QZU_ENGINE_EXPORT(engCancelSmartSelfTest);
    QZU_ENGINE_EXPORT(engGetSmartInfo);
    QZU_ENGINE_EXPORT(engSecurityErase);
    QZU_ENGINE_EXPORT(engSanitizeStatus);
    QZU_ENGINE_EXPORT(engSanitize);
    QZU_ENGINE_EXPORT(engTrim);
    QZU_ENGINE_EXPORT(engShowDebugLog);
#undef QZU_ENGINE_EXPORT
}

} // namespace

Engine::~Engine() {
    StopScans();
}

// The file check comes before ReleaseEngine, so a missing file keeps the loaded library; a file
// that then fails to load leaves none.
bool Engine::LoadEngine(const std::string& path) {
    if (win::GetFileAttributesA(path) == win::INVALID_FILE_ATTRIBUTES) {
        DebugTrace("%s - LoadEngine: File does not exist=%s.\n", kModule, path.c_str());
        return false;
    }
    ReleaseEngine();
    m_hLibrary = win::LoadLibraryA(path);
    if (!m_hLibrary) {
        DebugTrace("%s - LoadEngine: Failed to load library.\n", kModule);
        return false;
    }
    DebugTrace("%s - LoadEngine: Succeeded to load library.\n", kModule);
    // An export the library lacks leaves its field null, which the wrappers turn into -1 or null;
    // the load still reports success.
    ForEachExport(*this, [this](auto& field, const char* name) {
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(
            win::GetProcAddress(m_hLibrary, name));
    });
    return true;
}

void Engine::ReleaseEngine() {
    // Runs before the free so the unselect still reaches the loaded library; with no library the
    // export is null and this does nothing.
    UnselectDevice();
    {
        // Nothing of this library's run holds or waits for a scan of the next one.
        std::lock_guard lock(m_scanMutex);
        m_bResultOpen = false;
        m_bScanQueued = false;
    }
    if (!m_hLibrary)
        return;
    win::FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
    // The addresses pointed into the library that is gone.
    ForEachExport(*this, [](auto& field, const char*) { field = nullptr; });
    DebugTrace("%s - ReleaseEngine: library Released.\n", kModule);
}

int Engine::DoDeviceScan() {
    std::lock_guard lock(m_recordMutex);
    // -1 when no library supplies the export.
    return engDoDeviceScan ? engDoDeviceScan() : -1;
}

const DriveRecord* Engine::GetDevice(int index) {
    return engGetDevice ? engGetDevice(index) : nullptr;
}

const DriveRecord* Engine::UpdateDevice(int index) {
    return engUpdateDevice ? engUpdateDevice(index) : nullptr;
}

// The record is copied while m_recordMutex is held, so the caller gets its own copy that no
// concurrent scan can change; refresh takes UpdateDevice's record, otherwise GetDevice's.
bool Engine::CopyDevice(int index, bool refresh, DriveRecord& record) {
    std::lock_guard lock(m_recordMutex);
    const DriveRecord* engineRecord = refresh ? UpdateDevice(index) : GetDevice(index);
    if (!engineRecord)
        return false;
    record = *engineRecord;
    return true;
}

int Engine::SelectDevice(int index) {
    return engSelectDevice ? engSelectDevice(index) : -1;
}

// Returns 0 whenever the export exists, whatever the engine did.
int Engine::UnselectDevice() {
    if (!engUnselectDevice)
        return -1;
    engUnselectDevice();
    return 0;
}

int Engine::DownloadMicrocode(const std::string& imagePath, uint8_t mode, ProgressFunction progress,
                              void* context) {
    return engDownloadMicrocode ? engDownloadMicrocode(imagePath.c_str(), mode, progress, context)
                                : -1;
}

// The flag reaches the engine as 1 or 0; 0 is returned whenever the export exists.
int Engine::ShowDebugLog(bool on) {
    if (!engShowDebugLog)
        return -1;
    engShowDebugLog(on ? 1 : 0);
    return 0;
}
