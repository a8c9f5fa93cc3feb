#include "core/UpdaterInfo.h"
#include "engine/Engine.h"
#include "engine/Inventory.h"
#include "engine/SystemDisks.h"
#include "update/UpdateProfile.h"
#include "util/DebugTrace.h"
#include "util/Files.h"

#include <algorithm>
#include <cstring>

namespace {

std::string ImagePath(const std::string& imageName) {
    if (g_UpdaterInfo.launch_type == LAUNCH_TEST)
        return g_UpdaterInfo.m_strExeFolder + imageName;
    return g_UpdaterInfo.m_strTmpPath + "\\" + "update.flu";
}

} // namespace

void Engine::DeviceScan() {
    if (!engDoDeviceScan || !engGetDevice)
        return;
    m_iDeviceCount = DoDeviceScan();
    auto lock = LockInventory();
    g_UpdaterInfo.m_iTotalDevices = 0;
    g_UpdaterInfo.m_iUpdatableDevices = 0;
    g_UpdaterInfo.m_haveGPTPartition = 0;
    int systemDisks[MAX_SYSTEM_DISKS];
    int systemDiskCount =
        ReadVolumeDiskNumbers(g_UpdaterInfo.m_strSystemRoot, systemDisks, MAX_SYSTEM_DISKS);
    for (int i = 0; i < systemDiskCount; ++i) {
        if (IsGptDisk(systemDisks[i])) {
            g_UpdaterInfo.m_haveGPTPartition = 1;
            break;
        }
    }
    DebugTrace("%s--DeviceScan: %d drives, %d system disks\n", "Engine", m_iDeviceCount,
               systemDiskCount);
    for (int i = 0; i < std::min(m_iDeviceCount, MAX_DEVICES); ++i)
        FillDevice(i, systemDiskCount, systemDisks, false);
}

bool Engine::FillDevice(int index, int systemDiskCount, const int* systemDisks, bool refresh) {
    if (index < 0 || index >= MAX_DEVICES)
        return false;
    auto lock = LockInventory();
    CDevice& device = g_UpdaterInfo.m_arrDevices[index];
    const DriveRecord* record = refresh ? UpdateDevice(index) : GetDevice(index);
    if (!refresh)
        device.m_firmware_update.ResetForScan();
    if (!record)
        return false;
    if (systemDiskCount > 0) {
        bool listed = std::find(systemDisks, systemDisks + systemDiskCount, record->driveNumber) !=
                      systemDisks + systemDiskCount;
        device.m_bIsSystemDisk = record->driveKind != DRIVE_KIND_NOT_PHYSICAL && listed;
    }
    std::memcpy(&device.m_rec, record, sizeof device.m_rec);
    if (refresh)
        return true;
    ++g_UpdaterInfo.m_iTotalDevices;
    std::string newRevision, imageName;
    if (!ReadConfigFile(RecordText(device.m_rec.model), RecordText(device.m_rec.revision),
                        newRevision, imageName)) {
        device.m_rec.supported = 0;
        return true;
    }
    if (device.m_rec.supported) {
        std::string path = ImagePath(imageName);
        if (isFileExist(path)) {
            device.m_firmware_update.m_strNewFwVersion = newRevision;
            device.m_firmware_update.m_strFirmwarePath = path;
            ++g_UpdaterInfo.m_iUpdatableDevices;
        } else {
            device.m_rec.supported = 0;
        }
    }
    return true;
}
