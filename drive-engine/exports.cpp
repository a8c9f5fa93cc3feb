// The engine's C interface: exported by name, cdecl; no exception leaves it.
#include "Download.h"
#include "DriveTable.h"
#include "EngineLog.h"

#include <cstdint>

// C linkage and default visibility let callers find each entry point by its unmangled name.
#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// R is the entry point's return type; any exception becomes `onFailure` plus one debug line, so
// none crosses the C boundary.
template <class R, class F> R Guarded(R onFailure, F call) {
    try {
        return call();
    } catch (...) {
        engine::Log("internal error");
        return onFailure;
    }
}

} // namespace

ENGINE_EXPORT int engDoDeviceScan() {
    return Guarded(0, [] { return engine::Drives().Scan(); });
}

ENGINE_EXPORT const DriveRecord* engGetDevice(int index) {
    // The type must be explicit: deduced from nullptr, R would be std::nullptr_t and the record
    // pointer could not be returned.
    return Guarded<const DriveRecord*>(nullptr, [index] { return engine::Drives().Get(index); });
}

ENGINE_EXPORT const DriveRecord* engUpdateDevice(int index) {
    return Guarded<const DriveRecord*>(nullptr,
                                       [index] { return engine::Drives().Refresh(index); });
}

ENGINE_EXPORT int engSelectDevice(int index) {
    return Guarded(-1, [index] { return engine::Drives().Select(index) ? 0 : -1; });
}

ENGINE_EXPORT void engUnselectDevice() {
    // The 0 only gives Guarded a return type; the result is discarded.
    Guarded(0, [] {
        engine::Drives().Unselect();
        return 0;
    });
}

ENGINE_EXPORT int engDownloadMicrocode(const char* imagePath, uint8_t mode,
                                       engine::ProgressFunction progress, void* context) {
    return Guarded<int>(engine::kTransferFailed, [=] {
        // The drive is taken by value, so the download works on the last scan's copy.
        auto drive = engine::Drives().Selected();
        if (!drive)
            return static_cast<int>(engine::kNoSelection);
        if (!imagePath)
            return static_cast<int>(engine::kImageUnreadable);
        return engine::DownloadMicrocode(*drive, imagePath, mode, progress, context);
    });
}

ENGINE_EXPORT void engShowDebugLog(uint8_t on) {
    engine::SetDebugLog(on != 0);
}
