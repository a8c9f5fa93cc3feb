#include "core/UpdaterInfo.h"
#include "engine/Engine.h"
#include "engine/Inventory.h"
#include "engine/SystemDisks.h"
#include "update/UpdateProfile.h"
#include "util/DebugTrace.h"
#include "util/Files.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char* kModule = "Engine";

// A name Windows accepts for a file inside a folder: it cannot leave the folder or name another
// drive.
bool IsPlainFileName(const std::string& name) {
    auto invalid = [](unsigned char c) {
        return c < 0x20 ||
               std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
    };
    // Windows drops trailing dots and blanks, so ". ." names the folder above.
    return name.find_first_not_of(". ") != std::string::npos &&
           std::none_of(name.begin(), name.end(), invalid);
}

// Where the image of a matching profile row lies; empty when the row names no file of the
// release.
std::string ImagePath(const std::string& imageName) {
    if (g_UpdaterInfo.launch_type != LAUNCH_TEST)
        return g_UpdaterInfo.m_strTmpPath + "\\" + "update.flu";
    if (!IsPlainFileName(imageName)) {
        DebugTrace("%s--FillDevice: image \"%s\" of the profile is no file name of the release\n",
                   kModule, imageName.c_str());
        return "";
    }
    return g_UpdaterInfo.m_strExeFolder + imageName;
}

// Unknown when no system disk is known; a drive whose number is no physical drive number never
// is one.
std::optional<int> SystemDiskFlag(const DriveRecord& record, const SystemDisks& disks) {
    if (disks.count == 0)
        return std::nullopt;
    const int* end = disks.numbers + disks.count;
    bool listed = std::find(disks.numbers, end, record.driveNumber) != end;
    return record.driveKind != DRIVE_KIND_NOT_PHYSICAL && listed;
}

} // namespace

void Engine::DeviceScan() {
    if (!engDoDeviceScan || !engGetDevice)
        return;
    m_iDeviceCount = DoDeviceScan();
    // The heap, not the thread's stack: 26 records of 1712 bytes.
    auto scan = std::make_unique<ScannedInventory>();
    SystemDisks disks;
    disks.count =
        ReadVolumeDiskNumbers(g_UpdaterInfo.m_strSystemRoot, disks.numbers, MAX_SYSTEM_DISKS);
    for (int i = 0; i < disks.count; ++i) {
        if (IsGptDisk(disks.numbers[i])) {
            scan->haveGPTPartition = 1;
            break;
        }
    }
    DebugTrace("%s--DeviceScan: %d drives, %d system disks\n", kModule, m_iDeviceCount,
               disks.count);
    for (int i = 0; i < std::min(m_iDeviceCount, MAX_DEVICES); ++i) {
        if (ScansStopped())
            break;
        FillDevice(i, disks, *scan);
    }
    // A stopped scan may have missed drives: the inventory stays as it was.
    if (ScansStopped()) {
        DebugTrace("%s--DeviceScan: stopped; the inventory stays as it was\n", kModule);
        return;
    }
    StoreScan(*scan);
}

bool Engine::FillDevice(int index, const SystemDisks& systemDisks, ScannedInventory& scan) {
    if (index < 0 || index >= MAX_DEVICES)
        return false;
    ScannedDevice& device = scan.devices[index];
    device.reported = true;
    if (!CopyDevice(index, false, device.rec))
        return false;
    device.hasRecord = true;
    device.isSystemDisk = SystemDiskFlag(device.rec, systemDisks);
    ++scan.totalDevices;
    std::string newRevision, imageName;
    if (!ReadConfigFile(RecordText(device.rec.model), RecordText(device.rec.revision), newRevision,
                        imageName)) {
        device.rec.supported = 0;
        return true;
    }
    if (device.rec.supported) {
        std::string path = ImagePath(imageName);
        if (!path.empty() && isFileExist(path)) {
            device.updatable = true;
            device.newFwVersion = newRevision;
            device.firmwarePath = path;
            ++scan.updatableDevices;
        } else {
            device.rec.supported = 0;
        }
    }
    return true;
}

bool Engine::RefreshDevice(int index) {
    if (index < 0 || index >= MAX_DEVICES)
        return false;
    ScannedDevice device;
    if (!CopyDevice(index, true, device.rec))
        return false;
    device.hasRecord = true;
    StoreDevice(index, device);
    return true;
}
