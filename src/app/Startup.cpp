#include "app/Startup.h"

#include "app/BrowserVersion.h"
#include "app/CommandLine.h"
#include "app/Payload.h"
#include "boot/BootMenu.h"
#include "boot/CleanupResult.h"
#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "update/InSystemUpdate.h"
#include "update/ListDownloads.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "win/browser.h"
#include "win/command_line.h"
#include "win/dialogs.h"
#include "win/modules.h"
#include "win/system.h"

namespace {

// The name a WebDriver client asks for as its browser.
const char* const kAutomationName = "qelvari-zod-urizavu";
const char* const kAutomationOption = "--automation";

void ShowError(const std::string& text) {
    win::MessageBoxW(nullptr, text, kProgramCaption, win::MB_ICONERROR | win::MB_OK);
}

// A second copy asks for the window (command 7) or for the end of this one.
void ConnectListener(CInterProcess& guard) {
    guard.m_onShowWindow = [] {
        CGuiDriver* gui = t_GuiMainWnd;
        if (!gui)
            return;
        if (!g_UpdaterInfo.m_bIsMainWinOpen) {
            win::Sleep(500);
            gui->ShowMainWin(gui->m_Progress_Info);
        }
        gui->RestoreWindow();
    };
    guard.m_onExit = [] { ExitMe(); };
}

// A session closing the view ends the program as a closed window does.
void AutomationClosedTheWindow() {
    if (CGuiDriver* gui = t_GuiMainWnd)
        gui->Quit(0);
}

// The window host needs nothing set up before its first window, except when a WebDriver starts
// the program with our own option "--automation": then the view belongs to the driver's session.
void InitWindowHost(const std::string& commandLine) {
    for (const std::string& argument : win::SplitCommandLine(commandLine))
        if (argument == kAutomationOption)
            win::SetBrowserAutomation(
                {true, kAutomationName, QZU_PRODUCT_VERSION, &AutomationClosedTheWindow});
}

} // namespace

void ConnectScanToWindow(CGuiDriver* gui) {
    Engine& engine = g_UpdaterInfo.m_engine;
    if (g_UpdaterInfo.launch_type == LAUNCH_CLEANUP) {
        // The clean-up start shows its message alone, on the plain page: the verdict is read on
        // the scan thread, which may start the disk tool and re-read the drive.
        engine.m_onScanStarted = [gui] { gui->ShowMainWin(1); };
        engine.m_onScanDone = [gui] {
            ReadCleanupVerdict();
            g_UpdaterInfo.m_Message_Type = MSG_BOOT_UPDATE_RESULT;
            gui->ShowMainWin(1);
        };
        return;
    }
    engine.m_onScanStarted = [gui] { gui->ShowMainWin(gui->m_Progress_Info); };
    engine.m_onScanDone = [gui] {
        gui->m_Progress_Info = 5;
        gui->SelectDevice(g_UpdaterInfo.m_iDeviceSelected, 1);
    };
}

void ConnectCheckToWindow(CGuiDriver* gui) {
    g_UpdaterInfo.m_updateCheck.m_onShowResult = [gui](int page, bool showMessage) {
        gui->ShowMainWin(page);
        if (showMessage)
            gui->ShowMessage(1);
    };
}

void ConnectUpdateToWindow(CGuiDriver* gui) {
    SetUpdateWindowSteps({[gui](int percent, int code) { gui->ReportProgress(percent, code); },
                          [gui] {
                              gui->m_Progress_Info = 15;
                              gui->ShowFirmwareDownload(1);
                          }});
}

bool MainInit() {
    UpdaterInfo& info = g_UpdaterInfo;
    DebugTrace("MainInit()\r\n");
    info.m_bIsMainWinOpen = 0;
    info.m_sysInfo.CollectSystemInfo();
    info.m_Message_Type = MSG_NONE;
    LoadBootMenuTemplates();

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
    // Guard, then files: a copy that ends because another runs must not have written (or
    // loaded) anything in the work folder the running copy uses.
    ConnectListener(info.m_interProcess);
    if (!info.m_interProcess.Start())
        return false;
    if (!BuildFoldersPath()) {
        ShowError("\nQelvari ZOD Urizavu cannot create TMP folder.\n\nSystem Error\n");
        return false;
    }
    RemoveEarlierDownloads();
    std::string engine = info.m_strTmpPath + "engine.dll";
    if (!ExtractResource(kEngineResourceType, kEngineResourceId, engine) ||
        !info.m_engine.LoadEngine(engine)) {
        ShowError("\nQelvari ZOD Urizavu cannot load Engine.\n\nSystem Error\n");
        return false;
    }
    info.m_engine.ShowDebugLog(IsDebugMode());
    CGuiDriver* gui = CGuiDriver::CreateObject("main.html");
    ConnectScanToWindow(gui);
    ConnectCheckToWindow(gui);
    ConnectUpdateToWindow(gui);
    return info.m_interProcess.StartListener();
}

void ReadProgramPath() {
    UpdaterInfo& info = g_UpdaterInfo;
    std::string path;
    win::DWORD length = win::GetModuleFileNameA(nullptr, path, win::MAX_PATH);
    if (length == 0 || length >= win::MAX_PATH) {
        // A cut path names another file, or none: the program has no file of its own to read.
        DebugTrace("%s: the program path is not readable within %u characters (error %u)\n", "Main",
                   win::MAX_PATH, win::GetLastError());
        path.clear();
    }
    info.m_strExePath = path;
    info.m_strExeFolder = path.substr(0, path.find_last_of('\\') + 1);
    info.m_strInstallPath = info.m_strExeFolder;
}

int WinMain(win::HINSTANCE instance, win::HINSTANCE, const std::string& commandLine, int) {
    UpdaterInfo& info = g_UpdaterInfo;
    InitWindowHost(commandLine);
    info.m_hInstance = instance;
    info.m_hResourceModule = nullptr; // the program itself

    CheckArguments(commandLine);
    info.m_strMainUrl = kVendorServer;
    ReadProgramPath();

    if (MainInit()) {
        if (info.launch_type != LAUNCH_TEST && !extractDataFiles()) {
            ShowError("\nThis application does not contain firmware update files.\n");
        } else {
            DebugTrace("call DoModal\n");
            t_GuiMainWnd->DoModal(nullptr);
        }
    }
    ExitMe();
    DebugTrace("%s: WinMain() end\n", "Main");
    return 0;
}
