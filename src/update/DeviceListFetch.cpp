#include "core/UpdaterInfo.h"
#include "net/HttpTransfer.h"
#include "update/DeviceLists.h"
#include "update/FirmwareUpdate.h"
#include "update/ListDownloads.h"
#include "util/DebugTrace.h"
#include "util/Files.h"

namespace {

// A transfer of this drive's lists stops when the user cancels the check. The report before the
// first byte carries no context; the next one does.
int CancelRequested(int, int, double, int, void* context, int) {
    return context ? static_cast<FirmwareUpdate*>(context)->m_bCancel.load() : 0;
}

DownloadProgress CancelOf(FirmwareUpdate& update) {
    DownloadProgress progress;
    progress.pfnCallback = CancelRequested;
    progress.pContext = &update;
    return progress;
}

int Download(FirmwareUpdate& update, const std::string& url, const std::string& path) {
    if (!MakeDownloadsFolder())
        return DOWNLOAD_FAIL;
    DownloadProgress progress = CancelOf(update);
    return downloadObjectFromUrlToFile(url, path, nullptr, PROTOCOL_FROM_URL, &progress, 0, nullptr,
                                       kMaxDeviceListBytes);
}

} // namespace

int FirmwareUpdate::GetDevicesLista() {
    m_strListaFile = g_UpdaterInfo.m_strTmpPath + kIndexDownload;
    // Only a whole download of this run bears the name: an earlier run's is removed at start.
    if (isFileExist(m_strListaFile))
        return 0;
    return Download(*this,
                    g_UpdaterInfo.m_strMainUrl + "QelvariZODUrizavu/config/devices/" +
                        "lista_devices.xml",
                    m_strListaFile);
}

int FirmwareUpdate::GetDeviceLista(const std::string& url) {
    std::string fullUrl = g_UpdaterInfo.m_strMainUrl + url;
    // One name for every property file, whatever the server calls it.
    m_strPropertyFile = g_UpdaterInfo.m_strTmpPath + kPropertyDownload;
    DebugTrace("%s--GetDeviceLista: URL : %s \n", "FirmwareUpdate", fullUrl.c_str());
    DownloadProgress progress = CancelOf(*this);
    if (GetRemoteFileSize(fullUrl, PROTOCOL_FROM_URL, &progress) == 0)
        return DOWNLOAD_REQUEST_ERROR;
    return Download(*this, fullUrl, m_strPropertyFile);
}
