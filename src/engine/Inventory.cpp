/*
 * Keeps the shared drive inventory in g_UpdaterInfo under its mutex for every read and write. A
 * scan's prepared ScannedInventory goes in through StoreScan and one re-read drive through
 * StoreDevice; both go through Apply, which overwrites only what the scan read. IsSelectableDevice
 * and ChooseSelectedDevice count a drive as selectable when its index is below the last scan's
 * total and its record is marked supported.
 */
#include "engine/Inventory.h"

#include "core/UpdaterInfo.h"

namespace {

// Called with the inventory lock held.
void Apply(CDevice& device, const ScannedDevice& scanned) {
    // The reset does not depend on hasRecord, so an index reported without a record loses its
    // update state but keeps its old record.
    if (scanned.reported)
        device.m_firmware_update.ResetForScan();
    if (!scanned.hasRecord)
        return;
    // An empty optional means the Windows volume's disks were not read, and the earlier flag
    // stays.
    if (scanned.isSystemDisk)
        device.m_bIsSystemDisk = *scanned.isSystemDisk;
    device.m_rec = scanned.rec;
    // A drive with no ready image keeps, after the reset, whatever these three texts hold.
    if (scanned.updatable) {
        device.m_firmware_update.m_strNewFwVersion = scanned.newFwVersion;
        device.m_firmware_update.m_strReleaseFwVersion = scanned.newFwVersion;
        device.m_firmware_update.m_strFirmwarePath = scanned.firmwarePath;
    }
}

// Called with the inventory lock held.
bool Selectable(int index) {
    // Slots at or past m_iTotalDevices can still hold records of an earlier, larger scan, because
    // Apply never clears them; this bound keeps such slots out.
    return index >= 0 && index < g_UpdaterInfo.m_iTotalDevices &&
           g_UpdaterInfo.m_arrDevices[index].m_rec.supported != 0;
}

} // namespace

InventoryLock LockInventory() {
    return InventoryLock(g_UpdaterInfo.m_inventoryMutex);
}

void StoreScan(const ScannedInventory& scan) {
    auto lock = LockInventory();
    // Every slot is walked, not only the first totalDevices, so a reported flag in any slot still
    // resets that drive.
    for (int i = 0; i < MAX_DEVICES; ++i)
        Apply(g_UpdaterInfo.m_arrDevices[i], scan.devices[i]);
    g_UpdaterInfo.m_iTotalDevices = scan.totalDevices;
    g_UpdaterInfo.m_iUpdatableDevices = scan.updatableDevices;
    g_UpdaterInfo.m_haveGPTPartition = scan.haveGPTPartition;
}

void StoreDevice(int index, const ScannedDevice& device) {
    if (index < 0 || index >= MAX_DEVICES)
        return;
    auto lock = LockInventory();
    Apply(g_UpdaterInfo.m_arrDevices[index], device);
}

bool IsSelectableDevice(int index) {
    auto lock = LockInventory();
    return Selectable(index);
}

int ChooseSelectedDevice(int index) {
    auto lock = LockInventory();
    if (Selectable(index))
        return index;
    // Example: if `index` is -1, or its drive is unsupported, and drive 0 is unsupported while
    // drive 1 is supported, the result is 1.
    for (int i = 0; i < g_UpdaterInfo.m_iTotalDevices; ++i)
        if (Selectable(i))
            return i;
    return -1;
}
