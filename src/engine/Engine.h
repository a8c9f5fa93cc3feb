#pragma once
// The drive engine library wrapper: load, release, exports, and the scan thread.
#include "engine/DriveRecord.h"
#include "win/types.h"

#include <atomic>
#include <string>

using ProgressFunction = void (*)(void* context, int progress);

class Engine {
  public:
    using DoDeviceScanFn = int (*)();
    using GetDeviceFn = DriveRecord* (*)(int);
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
    std::atomic<int> mScanThreadRunning{0};

    /// Loads the library at `path` (a Windows path); true when loaded.
    bool LoadEngine(const std::string& path);
    /// Unselects and frees the library.
    void ReleaseEngine();
    /// Switches the engine's own debug output; -1 when the export is missing.
    int ShowDebugLog(bool on);
};
