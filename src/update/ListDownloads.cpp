/*
 * Keeps the online check's downloads in a private folder under the work folder and clears what an
 * earlier run left there. A deletion that fails is traced, and the rest still go on.
 */
#include "update/ListDownloads.h"

#include "core/UpdaterInfo.h"
#include "net/HttpTransfer.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "win/files.h"

namespace {

constexpr const char* kModule = "FirmwareUpdate";

void DeleteIfThere(const std::string& path) {
    if (isFileExist(path) && !win::DeleteFileA(path))
        DebugTrace("%s--RemoveEarlierDownloads: cannot delete %s (error %u)\n", kModule,
                   path.c_str(), win::GetLastError());
}

} // namespace

bool MakeDownloadsFolder() {
    // Names are appended straight to m_strTmpPath, as they are in RemoveEarlierDownloads.
    std::string folder = g_UpdaterInfo.m_strTmpPath + kDownloadsFolder;
    if (MakePrivateFolder(folder))
        return true;
    DebugTrace("%s--MakeDownloadsFolder: %s cannot be used\n", kModule, folder.c_str());
    return false;
}

void RemoveEarlierDownloads() {
    const std::string& work = g_UpdaterInfo.m_strTmpPath;
    // Never delete by name in a folder that is not ours.
    if (work.empty() || !win::IsPrivateDirectory(work))
        return;
    for (const char* name : {kIndexDownload, kPropertyDownload}) {
        DeleteIfThere(work + name);
        // A transfer cut short leaves its partial file beside the named one, so both go.
        DeleteIfThere(PartialDownloadPath(work + name));
    }
    for (const char* name : {"lista_devices.xml", "device_capabilities.xml"})
        DeleteIfThere(work + name);
}
