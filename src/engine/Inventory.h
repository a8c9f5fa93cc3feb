#pragma once
// The drive inventory (g_UpdaterInfo.m_arrDevices and its counters) behind the inventory lock,
// whose scope is written where it is declared. A scan fills a ScannedInventory of its own without
// the lock and puts it in place at once, so a reader never waits for the engine or the disks.
#include "engine/CDevice.h"

#include <mutex>
#include <optional>
#include <string>

using InventoryLock = std::unique_lock<std::mutex>;

/// Takes the inventory lock; hold it only while reading or copying the inventory.
InventoryLock LockInventory();

/// One drive as the scan read it, before it enters the inventory.
struct ScannedDevice {
    bool reported = false;  ///< the engine reported the index: its online verdict is forgotten
    bool hasRecord = false; ///< the engine gave a record, copied into `rec`
    DriveRecord rec{};
    std::optional<int> isSystemDisk; ///< known when the Windows volume's disks were read
    bool updatable = false;          ///< the image is ready; the two texts below apply
    std::string newFwVersion;
    std::string firmwarePath;
};

/// What one scan found.
struct ScannedInventory {
    ScannedDevice devices[MAX_DEVICES];
    int totalDevices = 0;
    int updatableDevices = 0;
    int haveGPTPartition = 0;
};

/// Puts a scan's result into the inventory under one short hold of the lock. Whatever the scan
/// does not set (records of indexes it did not report, the rest of each drive's update state)
/// keeps its value.
void StoreScan(const ScannedInventory& scan);
/// Puts one re-read drive into the inventory at `index`, as StoreScan does for each drive.
void StoreDevice(int index, const ScannedDevice& device);

/// The drive at `index` is one of the last scan and offered for update.
bool IsSelectableDevice(int index);
/// The selection after a scan: `index` while it is selectable, else the lowest selectable
/// index, else -1.
int ChooseSelectedDevice(int index);
