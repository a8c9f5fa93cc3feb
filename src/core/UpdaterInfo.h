#pragma once
// The one global state record of the program.
#include "app/InterProcess.h"
#include "core/Constants.h"
#include "culture/Culture.h"
#include "engine/CDevice.h"
#include "engine/Engine.h"
#include "sysinfo/SystemInfo.h"
#include "update/UpdateUtility.h"
#include "win/types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class UpdaterInfo {
  public:
    std::atomic<int> m_bIsMainWinOpen{0};
    int launch_type = LAUNCH_NORMAL;
    std::string m_strTmpPath;
    std::string m_strImgPath;
    std::string m_strJsPath;
    std::string m_strCssPath;

    // Page templates, loaded once from the HTML resources.
    std::string m_strHtmlButtons;
    std::string m_strHtmlMain;
    std::string m_strHtmlFooter;
    std::string m_strHtmlHeader;
    std::string m_strHtmlMenu;
    std::string m_strHtmlReboot;
    std::string m_strHtmlDevices;
    std::string m_strHtmlCulture;
    std::string m_strHtmlMessage;
    std::string m_strHtmlMessageSmall;
    std::string m_strHtmlMessageMiddle;
    std::string m_strHtmlMessageLarge;
    std::string m_strHtmlHome;
    std::string m_strHtmlFirmwareUpdate;
    std::string m_strHtmlFirmwareDownload;
    std::string m_strHtmlAbout;
    std::string m_strHtmlEula;

    std::string m_strGrubTemplate;
    std::string m_strMenuLstTemplate;
    std::string m_strPendingBootCommand;
    CInterProcess m_interProcess;
    win::HMODULE m_hResourceModule = nullptr;
    win::HINSTANCE m_hInstance = nullptr;
    uint16_t m_wCultureId = 0;
    Culture m_culture;
    Engine m_engine;
    std::string m_strExeFolder;
    std::string m_strExePath;
    std::string m_strSystemRoot;
    std::atomic<int> m_Message_Type{0};
    std::string m_strInstallPath;
    /// The inventory lock (taken through LockInventory). Scope: m_arrDevices (each drive's m_rec,
    /// m_bIsSystemDisk and the update-state strings of its m_firmware_update: m_strNewFwVersion,
    /// m_strFirmwarePath and the texts the online check writes), m_iTotalDevices,
    /// m_iUpdatableDevices and m_haveGPTPartition. Held only to read or copy them: never across
    /// an engine call, disk I/O or SendMessage, so the window thread never waits for a scan.
    std::mutex m_inventoryMutex;
    CDevice m_arrDevices[MAX_DEVICES];
    std::string m_strMainUrl;
    std::atomic<int> m_iDeviceSelected{0};
    std::string m_strCapacityText;
    std::atomic<int> m_iUpdatableDevices{0};
    std::atomic<int> m_iTotalDevices{0};
    UpdateUtility m_updateCheck;
    std::atomic<int> m_haveGPTPartition{0};
    int m_bNoFwCheck = 0;
    SystemInfo m_sysInfo;

    /// Where the release's option file, profile and images are read: the program's own folder in
    /// test mode, else the work folder they were unpacked to.
    const std::string& ReleaseFolder() const {
        return launch_type == LAUNCH_TEST ? m_strExeFolder : m_strTmpPath;
    }
};

extern UpdaterInfo g_UpdaterInfo;
