#pragma once
// The drive engine library wrapper: load, release, exports, and the scan thread.
#include "engine/DriveRecord.h"
#include "engine/SystemDisks.h"
#include "win/types.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

struct ScannedInventory;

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

    /// Stops the scans first: a scan thread never outlives the object it works on.
    virtual ~Engine();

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
    /// The window's part of a scan, set by start-up once the window object exists: redraw the
    /// current page (the scanning message) as a scan starts, and select a drive and show the
    /// home page when it ends. Called on the scan thread, never after the scans are stopped.
    std::function<void()> m_onScanStarted;
    std::function<void()> m_onScanDone;

    /// Loads the library at `path` (a Windows path) and looks up its exports; true when loaded.
    bool LoadEngine(const std::string& path);
    /// Unselects, frees the library and forgets its exports, so later calls fail quietly; drops a
    /// queued scan request and a result's hold. No scan may run (StopScans first).
    void ReleaseEngine();

    // Calls of the exports; -1 (or null) when the library lacks the export. A record returned by
    // pointer is the engine's own and changes at its next scan or re-read: the program takes
    // its copies through CopyDevice.
    int DoDeviceScan();
    const DriveRecord* GetDevice(int index);
    const DriveRecord* UpdateDevice(int index);
    /// Copies drive `index`'s record (re-read first when `refresh`) into `record`, before any
    /// other scan or re-read can let the engine rewrite it. False when the engine has none.
    bool CopyDevice(int index, bool refresh, DriveRecord& record);
    int SelectDevice(int index);
    int UnselectDevice();
    int DownloadMicrocode(const std::string& imagePath, uint8_t mode, ProgressFunction progress,
                          void* context);
    int ShowDebugLog(bool on);

    /// Starts a scan on its own thread. A request while a scan thread or an update runs, or
    /// while an update's result is on the page, never blocks the caller (the window thread): it
    /// is queued, and the scan thread scans again when it is done, or EndUpdate or ResultClosed
    /// starts it. False when no thread could be started or the scans are stopped.
    bool runDeviceScanThread();
    /// Holds the scans for an in-system update; called on the update thread. Waits while a scan
    /// runs (a scan resets the engine's selection and rewrites the records), then keeps every
    /// scan request queued until EndUpdate. False once the scans are stopped: no update starts.
    bool BeginUpdate();
    /// Ends the hold of BeginUpdate; a scan asked for meanwhile starts now, unless the update's
    /// result is on the page.
    void EndUpdate();
    /// Keeps scan requests queued while the user reads an update's result (a scan would redraw
    /// the page over it). Called by the update thread, before it shows the result, within its
    /// BeginUpdate hold.
    void HoldScansForResult();
    /// The result is off the page (closed by the user, or a page drawn over it): a scan asked
    /// for meanwhile starts now. Nothing while no result holds the scans.
    void ResultClosed();
    /// Thread routine of the scan; `engine` is the Engine.
    static win::DWORD ScanThread(void* engine);
    /// Asks the engine for every drive, fills a copy of the inventory and puts it in place; leaves
    /// the inventory as it was when the library lacks the scan exports or the scans are stopped.
    void DeviceScan();
    /// Reads drive `index` from the engine into `scan`: its record, its system-disk flag when
    /// `systemDisks` holds any, and its match against the update profile (counted in `scan`).
    /// False when the engine has no record for the index.
    bool FillDevice(int index, const SystemDisks& systemDisks, ScannedInventory& scan);
    /// Re-reads drive `index` after an update into the inventory: its record only. False when
    /// the engine has no record for the index.
    bool RefreshDevice(int index);
    /// Ends the scans for good: drops a queued request, cuts the running scan short (it stores
    /// nothing more and takes no further window step) and waits until its thread has ended.
    /// Later requests start nothing. The engine may be released afterwards.
    void StopScans();

  private:
    /// Starts the scan thread; m_scanMutex held.
    bool StartScanThread();
    /// Starts the queued scan when nothing holds it any more; m_scanMutex held.
    void StartQueuedScan(const char* who);
    void RunScans();
    bool TakeQueuedScan();
    bool ScansStopped();
    /// Waits `milliseconds`, or less when StopScans comes; true when it came.
    bool StoppedWithin(win::DWORD milliseconds);

    std::mutex m_scanMutex; ///< guards mScanThread and the flags below; never held while waiting
    std::condition_variable m_scanStop;  ///< signalled by StopScans
    std::condition_variable m_scanEnded; ///< signalled when the scan thread is done
    bool m_bScanActive = false;          ///< a scan thread runs, from its start to its end
    bool m_bScanQueued = false;          ///< a request came while it or an update ran
    bool m_bScansStopped = false;        ///< StopScans came: no scan starts or goes on
    bool m_bUpdateActive = false;        ///< between BeginUpdate and EndUpdate
    bool m_bResultOpen = false;          ///< between HoldScansForResult and ResultClosed

    /// Held across each engine call that may rewrite the engine's records (scan, re-read) and
    /// the copy taken of them, so no copy sees a record half rewritten.
    std::mutex m_recordMutex;
};
