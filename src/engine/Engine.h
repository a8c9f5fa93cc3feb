#pragma once
// The drive engine library wrapper: load, release, exports, and the scan thread.
#include "engine/DriveRecord.h"
#include "win/types.h"

#include <atomic>
#include <mutex>
#include <string>

using ProgressFunction = void (*)(void* context, int progress);

class Engine {
  public:
    using DoDeviceScanFn = int (*)();
    using GetDeviceFn = const DriveRecord* (*)(int);
    using SelectDeviceFn = int (*)(int);
    using UnselectDeviceFn = void (*)();
    using DownloadMicrocodeFn = int (*)(const char*, uint8_t, ProgressFunction, void*);
    using ShowDebugLogFn = void (*)(uint8_t);
    using GenericFn = void*;

    virtual ~Engine() = default;

    int m_iDeviceCount = 0;
    win::HMODULE m_hLibrary = nullptr;
    DoDeviceScanFn engDoDeviceScan = nullptr;
    GenericFn engDeviceOpen = nullptr;
    GenericFn engDeviceOpenCSMI = nullptr;
    GetDeviceFn engGetDevice = nullptr;
    GetDeviceFn engUpdateDevice = nullptr;
    SelectDeviceFn engSelectDevice = nullptr;
    GenericFn engSelectDevicebyDriveNum = nullptr;
    UnselectDeviceFn engUnselectDevice = nullptr;
    GenericFn engGetSelectedDriveNum = nullptr;
    GenericFn engSelectedDeviceInfo = nullptr;
    DownloadMicrocodeFn engDownloadMicrocode = nullptr;
    GenericFn engSmartSelfTest = nullptr;
    GenericFn engCancelSmartSelfTest = nullptr;
    GenericFn engGetSmartInfo = nullptr;
    GenericFn engSecurityErase = nullptr;
    GenericFn engSanitizeStatus = nullptr;
    GenericFn engSanitize = nullptr;
    GenericFn engTrim = nullptr;
    ShowDebugLogFn engShowDebugLog = nullptr;
    win::HANDLE mScanThread = nullptr;
    std::atomic<int> mScanThreadRunning{0}; ///< 1 while a scan fills the inventory

    /// Loads the library at `path` (a Windows path) and looks up its exports; true when loaded.
    bool LoadEngine(const std::string& path);
    /// Unselects, frees the library and forgets its exports, so later calls fail quietly.
    void ReleaseEngine();

    // Calls of the exports; -1 (or null) when the library lacks the export.
    int DoDeviceScan();
    const DriveRecord* GetDevice(int index);
    const DriveRecord* UpdateDevice(int index);
    int SelectDevice(int index);
    int UnselectDevice();
    int DownloadMicrocode(const std::string& imagePath, uint8_t mode, ProgressFunction progress,
                          void* context);
    int ShowDebugLog(bool on);

    /// Starts a scan on its own thread. A request while a scan thread runs never blocks the
    /// caller (the window thread): it is queued and that thread scans again when it is done.
    /// False only when no thread could be started.
    bool runDeviceScanThread();
    /// Thread routine of the scan; `engine` is the Engine.
    static win::DWORD ScanThread(void* engine);
    /// Asks the engine for every drive and fills the inventory; leaves it as it was when the
    /// library lacks the scan exports.
    void DeviceScan();
    /// Copies drive `index` from the engine into the inventory, marks it as a system disk when
    /// its number is one of `systemDisks`, and (unless `refresh`, which only re-reads the
    /// record after an update) counts it and matches it against the update profile. False when
    /// the engine has no record for the index.
    bool FillDevice(int index, int systemDiskCount, const int* systemDisks, bool refresh);

  private:
    void RunScans();
    bool TakeQueuedScan();

    std::mutex m_scanMutex;
    bool m_bScanActive = false; ///< a scan thread runs, from its start to its end
    bool m_bScanQueued = false; ///< a request came while it ran
};
