/*
 * Sets the global g_UpdaterInfo so that later steps see the current test machine. Any failure to
 * make the work folder throws before the rest of the state is written.
 */
#include "boot/BootRun.h"

#include "boot/BootMenu.h"
#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "util/Files.h"

#include <cstring>
#include <stdexcept>

namespace qzutest {

void PrepareBootRun(bool gpt, const std::string& programFolder) {
    UpdaterInfo& info = g_UpdaterInfo;
    info.m_strTmpPath = "C:\\Temp\\QelvariZODUrizavu\\";
    if (!MakePrivateFolder(info.m_strTmpPath))
        throw std::runtime_error("no work folder on the test machine");
    info.m_strSystemRoot = "C:\\";
    info.m_strInstallPath = programFolder;
    info.m_strExeFolder = programFolder;
    info.m_strExePath = programFolder + "qelvari-zod-urizavu";
    // The record is reset before collecting, so nothing gathered on an earlier machine survives.
    info.m_sysInfo = SystemInfo();
    info.m_sysInfo.CollectSystemInfo();
    info.m_haveGPTPartition = gpt ? 1 : 0;
    LoadBootMenuTemplates();
    info.m_iDeviceSelected = 0;
    // The inventory lock is held until the function returns, covering the write to drive 0's
    // record.
    InventoryLock lock = LockInventory();
    char* serial = info.m_arrDevices[0].m_rec.serial;
    // The whole serial field is zeroed first, so a shorter serial copied without its terminator
    // still ends in zeros. kBootSerial must be shorter than the field.
    std::memset(serial, 0, sizeof info.m_arrDevices[0].m_rec.serial);
    std::memcpy(serial, kBootSerial, std::strlen(kBootSerial));
}

} // namespace qzutest
