#include "core/UpdaterInfo.h"
#include "net/HttpTransfer.h"
#include "update/DeviceLists.h"
#include "update/FirmwareUpdate.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "win/files.h"

namespace {

// A transfer of this drive's lists stops when the user cancels the check. The report before the
// first byte carries no context; the next one does.
int CancelRequested(int, int, double, int, void* context, int) {
    return context ? static_cast<FirmwareUpdate*>(context)->m_bCancel.load() : 0;
}

int Download(FirmwareUpdate& update, const std::string& url, const std::string& path) {
    DownloadProgress progress;
    progress.pfnCallback = CancelRequested;
    progress.pContext = &update;
    return downloadObjectFromUrlToFile(url, path, nullptr, PROTOCOL_FROM_URL, &progress, 0,
                                       nullptr);
}

} // namespace

int FirmwareUpdate::GetDevicesLista() {
    m_strListaFile = g_UpdaterInfo.m_strTmpPath + "lista_devices.xml";
    if (isFileExist(m_strListaFile))
        return 0;
    int rc = Download(*this,
                      g_UpdaterInfo.m_strMainUrl + "QelvariZODUrizavu/config/devices/" +
                          "lista_devices.xml",
                      m_strListaFile);
    // A broken index must not stand in for the server's for the rest of the run.
    if (rc != 0)
        win::DeleteFileA(m_strListaFile);
    return rc;
}

int FirmwareUpdate::GetDeviceLista(const std::string& url) {
    std::string fullUrl = g_UpdaterInfo.m_strMainUrl + url;
    m_strPropertyFile = g_UpdaterInfo.m_strTmpPath + PropertyFileName(fullUrl);
    DebugTrace("%s--GetDeviceLista: URL : %s \n", "FirmwareUpdate", fullUrl.c_str());
    if (GetRemoteFileSize(fullUrl, PROTOCOL_FROM_URL) == 0)
        return DOWNLOAD_REQUEST_ERROR;
    return Download(*this, fullUrl, m_strPropertyFile);
}
