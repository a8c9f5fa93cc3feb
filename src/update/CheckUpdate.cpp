#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "update/DeviceLists.h"
#include "update/FirmwareUpdate.h"
#include "util/DebugTrace.h"

namespace {

constexpr const char* kModule = "FirmwareUpdate";
constexpr int kCancelled = -99;

struct DriveIdentity {
    std::string model;
    std::string revision;
};

// A copy of the drive's model and revision, taken under the inventory lock so a rescan cannot
// change them halfway; false (logged) for an index outside the inventory.
bool IdentityOf(int index, DriveIdentity& drive) {
    if (index < 0 || index >= MAX_DEVICES) {
        DebugTrace("%s--CheckUpdate: no drive %d\n", kModule, index);
        return false;
    }
    auto lock = LockInventory();
    const DriveRecord& record = g_UpdaterInfo.m_arrDevices[index].m_rec;
    drive.model = RecordText(record.model);
    drive.revision = RecordText(record.revision);
    return true;
}

} // namespace

int FirmwareUpdate::ParseDevicesLista(int index) {
    DriveIdentity drive;
    if (!IdentityOf(index, drive) || GetDevicesLista() != 0) {
        DebugTrace("%s--ParseDevicesLista: FAILED or Does not exist\n", kModule);
        return -1;
    }
    m_arrListaURLs.clear();
    std::string text;
    if (!ReadDeviceListFile(m_strListaFile, text) ||
        !ReadDevicesListaText(text, drive.model, m_arrListaURLs))
        return 0;
    int found = static_cast<int>(m_arrListaURLs.size());
    DebugTrace("%s--ParseDevicesLista: %s, found : %d \n", kModule, drive.model.c_str(), found);
    return found;
}

int FirmwareUpdate::ParseDeviceLista(int index, const std::string& url) {
    DriveIdentity drive;
    if (!IdentityOf(index, drive) || GetDeviceLista(url) != 0) {
        DebugTrace("%s--ParseDeviceLista: FAILED\n", kModule);
        return 0;
    }
    std::string text;
    ReadDeviceListFile(m_strPropertyFile, text); // a missing or oversized file reads as no root
    // Read into a copy, so the pages, which read these texts under the inventory lock, never see
    // them half written.
    FirmwareUpdate found;
    {
        auto lock = LockInventory();
        found.m_strModel = m_strModel;
        found.m_strNewFwVersion = m_strNewFwVersion;
    }
    int applies = ReadDeviceListaText(text, drive.model, m_strPropertyFile, found);
    auto lock = LockInventory();
    m_strModel = found.m_strModel;
    if (applies) {
        m_strNewFwVersion = found.m_strNewFwVersion;
        fwMode = found.fwMode;
        m_strBzImage = found.m_strBzImage;
        m_strIsoFile = found.m_strIsoFile;
        m_strFwFile = found.m_strFwFile;
        m_arrDependencyModels = found.m_arrDependencyModels;
        m_arrDependencyRevisions = found.m_arrDependencyRevisions;
    }
    return applies;
}

int FirmwareUpdate::CheckUpdate(int index) {
    DebugTrace("FirmwareUpdate::CheckUpdate(%d)\r\n", index);
    int found = ParseDevicesLista(index);
    // A cancel that broke off the index download is a cancel, not a server failure.
    if (m_bCancel)
        return kCancelled;
    if (found < 1)
        return found;
    DriveIdentity drive;
    IdentityOf(index, drive);
    int result = 0;
    m_bIsNew = -1;
    const std::vector<std::string> urls = m_arrListaURLs;
    for (size_t u = 0; u < urls.size() && m_bIsNew < 1; ++u) {
        if (ParseDeviceLista(index, urls[u]) == 1) {
            for (size_t d = 0; d < m_arrDependencyModels.size(); ++d) {
                if (drive.model.find(m_arrDependencyModels[d]) != std::string::npos &&
                    EqualsNoCase(drive.revision, m_arrDependencyRevisions[d])) {
                    m_bIsNew = 1;
                    {
                        auto lock = LockInventory();
                        m_strListaURL = urls[u];
                    }
                    DebugTrace("m_strListaURL= %s\n", m_strListaURL.c_str());
                    result = 1;
                }
                if (m_bCancel)
                    return kCancelled;
            }
        }
        // Also between property files: a cancelled transfer reads as a file that does not apply.
        if (m_bCancel)
            return kCancelled;
    }
    DebugTrace("m_bIsNew = %d\r\n", m_bIsNew.load());
    if (m_bIsNew < 1) {
        m_bIsNew = 0;
        DebugTrace("m_bIsNew 2 = %d\r\n", m_bIsNew.load());
    }
    DebugTrace("FirmwareUpdate::CheckUpdate(%d) end\r\n", index);
    return result;
}
