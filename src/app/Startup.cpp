#include "app/Startup.h"

#include "app/BrowserVersion.h"
#include "app/CommandLine.h"
#include "app/Payload.h"
#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "win/dialogs.h"
#include "win/files.h"
#include "win/modules.h"
#include "win/system.h"

namespace {

const char* const kWorkFiles[] = {"lista_devices.xml", "device_capabilities.xml",
                                  "QelUpdater.cfg",    "qelupdater.PRO",
                                  "update.flu",        "engine.dll"};

void ShowError(const std::string& text) {
    win::MessageBoxW(nullptr, text, kProgramCaption, win::MB_ICONERROR | win::MB_OK);
}

void DeleteWorkFiles() {
    // Never delete by name in a folder that is not ours (a failed start may leave a foreign one).
    const std::string& folder = g_UpdaterInfo.m_strTmpPath;
    if (folder.empty() || !win::IsPrivateDirectory(folder))
        return;
    for (const char* name : kWorkFiles) {
        std::string path = folder + name;
        if (isFileExist(path))
            win::DeleteFileA(path);
    }
}

} // namespace

bool MainInit() {
    UpdaterInfo& info = g_UpdaterInfo;
    DebugTrace("MainInit()\r\n");
    info.m_bIsMainWinOpen = 0;
    info.m_sysInfo.CollectSystemInfo();
    info.m_Message_Type = MSG_NONE;

    info.m_culture.BuildCultureTable();
    info.m_culture.LoadCultureLabels();
    info.m_culture.LoadCultureTexts();

    if (!win::IsUserAnAdmin()) {
        ShowError(info.m_culture.m_strNeedAdminRights);
        return false;
    }
    if (GetInternetExplorerVersion() < 8) {
        ShowError(info.m_culture.m_strNeedIe8);
        return false;
    }
    if (!BuildFoldersPath()) {
        ShowError("\nQelvari ZOD Urizavu cannot create TMP folder.\n\nSystem Error\n");
        return false;
    }
    std::string engine = info.m_strTmpPath + "engine.dll";
    if (!ExtractResource(kEngineResourceType, kEngineResourceId, engine) || !info.m_engine.LoadEngine(engine)) {
        ShowError("\nQelvari ZOD Urizavu cannot load Engine.\n\nSystem Error\n");
        return false;
    }
    info.m_engine.ShowDebugLog(IsDebugMode());
    if (!info.m_interProcess.Start())
        return false;
    DebugTrace("%s--MainInit: main window object for main.html arrives with the interface\n",
               "Main");
    return true;
}

void ExitMe() {
    UpdaterInfo& info = g_UpdaterInfo;
    DebugTrace("%s--%s: Language Clean\n", "Main", "ExitMe");
    info.m_culture.ReleaseLanguage();
    info.m_engine.ReleaseEngine();
    info.m_interProcess.Stop();
    if (info.m_bIsMainWinOpen)
        DebugTrace("%s--%s: Window closed\n", "Main", "ExitMe");
    DeleteWorkFiles();
    DebugTrace("%s--%s: ExitMe Done...\n", "Main", "ExitMe");
    if (info.m_bIsMainWinOpen) {
        DebugTrace("%s--%s: quit request (18) arrives with the window\n", "Main", "ExitMe");
        return;
    }
    win::ExitProcess(0);
}

int WinMain(win::HINSTANCE instance, win::HINSTANCE, const std::string& commandLine, int) {
    UpdaterInfo& info = g_UpdaterInfo;
    DebugTrace("%s: window host arrives with the interface\n", "Main");
    info.m_hInstance = instance;
    info.m_hResourceModule = nullptr; // the program itself

    CheckArguments(commandLine);
    info.m_strMainUrl = kVendorServer;

    win::GetModuleFileNameA(nullptr, info.m_strExePath, win::MAX_PATH);
    info.m_strExeFolder = info.m_strExePath.substr(0, info.m_strExePath.find_last_of('\\') + 1);
    info.m_strInstallPath = info.m_strExeFolder;

    if (MainInit()) {
        if (info.launch_type != LAUNCH_TEST && !extractDataFiles()) {
            ShowError("\nThis application does not contain firmware update files.\n");
        } else {
            DebugTrace("call DoModal\n");
            DebugTrace("%s: the main window arrives with the interface\n", "Main");
        }
    }
    ExitMe();
    DebugTrace("%s: WinMain() end\n", "Main");
    return 0;
}
