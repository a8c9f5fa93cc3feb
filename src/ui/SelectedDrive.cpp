/*
 * Copies one drive's record, its texts and its update state into a SelectedDrive while the
 * inventory lock is held. The pages therefore read a snapshot rather than the live device.
 * GetSelectedDrive is GetDrive on m_iDeviceSelected.
 */
#include "ui/SelectedDrive.h"

#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"

std::optional<SelectedDrive> GetSelectedDrive() {
    return GetDrive(g_UpdaterInfo.m_iDeviceSelected);
}

std::optional<SelectedDrive> GetDrive(int index) {
    auto lock = LockInventory();
    // Both the scanned count and the array size bound the index, so a count above MAX_DEVICES
    // cannot read past the array.
    if (index < 0 || index >= g_UpdaterInfo.m_iTotalDevices || index >= MAX_DEVICES)
        return std::nullopt;
    const CDevice& device = g_UpdaterInfo.m_arrDevices[index];
    SelectedDrive drive;
    drive.index = index;
    drive.rec = device.m_rec;
    drive.model = RecordText(device.m_rec.model);
    drive.serial = RecordText(device.m_rec.serial);
    drive.revision = RecordText(device.m_rec.revision);
    drive.newFwVersion = device.m_firmware_update.m_strNewFwVersion;
    drive.releaseFwVersion = device.m_firmware_update.m_strReleaseFwVersion;
    drive.propertyModel = device.m_firmware_update.m_strModel;
    drive.pageCapacity = device.PageCapacityText();
    drive.isNew = device.m_firmware_update.m_bIsNew;
    return drive;
}
