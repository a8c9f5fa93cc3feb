#pragma once
// Guards the drive inventory (g_UpdaterInfo.m_arrDevices and the drive counters): the scan
// rewrites it on its own thread while pages and the update read it.
#include <mutex>

using InventoryLock = std::unique_lock<std::recursive_mutex>;

/// Held by the scan while it rewrites the inventory and by readers of the records. Recursive,
/// so a holder may call code that takes it again.
InventoryLock LockInventory();

/// The drive at `index` is one of the last scan and offered for update.
bool IsSelectableDevice(int index);
/// The selection after a scan: `index` while it is selectable, else the lowest selectable
/// index, else -1.
int ChooseSelectedDevice(int index);
