#pragma once
// What the program knows and decides about updating one drive.
#include "boot/BootEntry.h"
#include "win/types.h"

#include <atomic>
#include <string>
#include <vector>

class FirmwareUpdate {
  public:
    virtual ~FirmwareUpdate() = default;

    std::string m_strListaFile;            ///< work folder + "lista_devices.xml"
    std::string m_strPropertyFile;         ///< work folder + last property file fetched
    std::string m_strListaURL;             ///< property file that offered newer firmware
    std::vector<std::string> m_arrListaURLs;
    std::string m_strModel;                ///< model text of the last property file read
    std::string m_strNewFwVersion;         ///< from the profile, then from the property file
    win::HANDLE m_hDownloadThread = nullptr;
    win::HANDLE m_hUpdateThread = nullptr;
    std::string fwMode;                    ///< "mode3"/"mode7"; empty before any check
    std::vector<std::string> m_arrDependencyModels;
    std::vector<std::string> m_arrDependencyRevisions;
    std::atomic<int> m_bIsNew{-1};         ///< -1 not checked, 0 no newer firmware, 1 newer listed
    int m_iDownloadMethod = 0;
    int m_iDownloadParam = 0;
    std::atomic<int> m_bCancel{0};         ///< the user's cancel request
    std::string m_strBzImage = "bzImage";
    std::string m_strIsoFile;
    std::string m_strFwFile;
    std::string m_strFirmwarePath;         ///< the image the in-Windows update sends
    BootEntry bootEntry;

    /// 1 when the option file's `tag` section lists this model and revision, else 0.
    int IsOptionSet(const std::string& tag, const std::string& model, const std::string& revision);
};
