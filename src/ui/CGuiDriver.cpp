/*
 * Drives the page window through one CGuiDriver, made by CreateObject, which holds the layer table
 * and a set of page builders. Builders write layers under m_layerMutex. Only after that lock is
 * released are WM_UPDATE_* messages sent, so the window writes the layers into the page.
 * m_Progress_Info holds the page last drawn or chosen, and it decides where a device change sends
 * the user and whether a notice may be shown.
 */
#include "ui/CGuiDriver.h"

#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "util/DebugTrace.h"
#include "win/dialogs.h"

#include <cstdint>

// The one driver instance, filled by CreateObject on first use.
MainWindowPointer t_GuiMainWnd;

namespace {

const char* const kModule = "CGuiDriver";
// The page of an update's result, which ShowOverAnyButResult keeps in front.
constexpr int kResultPage = 15;

// Names a missing builder, so a page that stays empty says why.
template <class Builder, class... Args>
void Build(Builder builder, const char* name, LayerTable& layers, const Args&... args) {
    if (builder)
        builder(layers, args...);
    else
        DebugTrace("%s--%s: page builder arrives later\n", kModule, name);
}

} // namespace

CGuiDriver::CGuiDriver() : m_builders(DefaultPageBuilders()) {
    // Templates are loaded only when the builder set offers a loader; the message type starts as
    // none.
    if (m_builders.loadTemplates)
        m_builders.loadTemplates();
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
}

CGuiDriver::~CGuiDriver() = default;

CGuiDriver* CGuiDriver::CreateObject(const std::string& page) {
    DebugTrace("CreateObject()\r\n");
    // Created only once; every later call just replaces the page name.
    if (!t_GuiMainWnd) {
        t_GuiMainWnd = new CGuiDriver();
        // Each layer gets its index as its id and the matching name from kLayerNames.
        for (int i = 0; i < kLayerCount; ++i) {
            t_GuiMainWnd->m_arrLayers[i].id = i;
            t_GuiMainWnd->m_arrLayers[i].name = kLayerNames[i];
        }
    }
    t_GuiMainWnd->m_bstrPage = page;
    return t_GuiMainWnd;
}

LayerTable CGuiDriver::CopyLayers() {
    std::lock_guard lock(m_layerMutex);
    // Returns a copy, so the caller can read the layers after the lock is released.
    return m_arrLayers;
}

void CGuiDriver::HideAllLayers() {
    DebugTrace("HideAllLayers()\n");
    std::lock_guard lock(m_layerMutex);
    // Only the first kRewrittenLayerCount layers are hidden; later ones keep their visible flag.
    for (int i = 0; i < kRewrittenLayerCount; ++i)
        m_arrLayers[i].visible = 0;
}

template <class Content> void CGuiDriver::DrawPage(int page, Content content) {
    // Nothing is built or sent while the main window is closed.
    if (!g_UpdaterInfo.m_bIsMainWinOpen)
        return;
    {
        std::lock_guard lock(m_layerMutex);
        // The order matters: all rewritten layers are hidden first, then the page's own content is
        // built, then the common parts, so each builder's visible flag survives.
        HideAllLayers();
        DebugTrace("after HideAllLayers()\r\n");
        content();
        Build(m_builders.header, "UIHeader", m_arrLayers);
        Build(m_builders.buttons, "UIButtons", m_arrLayers);
        Build(m_builders.footer, "UIFooter", m_arrLayers);
        // A cleanup launch shows no drive list and no menu.
        if (g_UpdaterInfo.launch_type != LAUNCH_CLEANUP) {
            Build(m_builders.devices, "UIDevices", m_arrLayers);
            Build(m_builders.menu, "UIMenu", m_arrLayers);
        }
        // Page 1 or a pending message also builds the message box. The argument 0 keeps the box
        // from being sent on its own, since the whole page follows.
        if (page == 1 || g_UpdaterInfo.m_Message_Type != MSG_NONE)
            ShowMessage(0);
    }
    DebugTrace("SendMessage WM_UPDATE_ALL_LAYER\r\n");
    // SendMessageA waits for the window to handle the update, and by then the layer lock is no
    // longer held; the page number travels as wParam.
    win::SendMessageA(m_hWnd, WM_UPDATE_ALL_LAYER, static_cast<win::WPARAM>(page), 0);
    DebugTrace("ShowMainWin() end\r\n");
}

void CGuiDriver::ShowMainWin(int page) {
    DebugTrace("ShowMainWin(%d)\n", page);
    DebugTrace("g_UpdaterInfo.m_bIsMainWinOpen = %d\r\n", g_UpdaterInfo.m_bIsMainWinOpen.load());
    // Stored before drawing, so SelectDevice and ShowOverAnyButResult see the page being shown.
    m_Progress_Info = page;
    // The page drawn now replaces an update's result: a rescan it held may start.
    g_UpdaterInfo.m_engine.ResultClosed();
    DrawPage(page, [&] {
        switch (page) {
        case 0:
        case 5:
        case 6:
        case 7:
        case 8:
            Build(m_builders.firmwareUpdate, "UIFirmwareUpdate", m_arrLayers);
            break;
        case 3:
            Build(m_builders.about, "UIAbout", m_arrLayers);
            break;
        case 4:
            Build(m_builders.culture, "UICulture", m_arrLayers);
            break;
        case 14:
            Build(m_builders.firmwareDownload, "UIFirmwareDownload", m_arrLayers, 0);
            break;
        case 17:
            Build(m_builders.eula, "UIEula", m_arrLayers);
            break;
        // Other pages get only the common layers, plus the message box when one is due.
        default:
            DebugTrace("ShowMainWin() end\r\n");
            break;
        }
    });
}

void CGuiDriver::ShowFirmwareDownload(int firstShow) {
    {
        std::lock_guard lock(m_layerMutex);
        Build(m_builders.firmwareDownload, "UIFirmwareDownload", m_arrLayers, firstShow);
    }
    // The dialogue opens over the page as it is: only the message layer is written.
    if (firstShow)
        SendMessageLayer();
}

void CGuiDriver::ShowMessage(int send) {
    DebugTrace("CGuiDriver::ShowMessage\n");
    DebugTrace("mpUIMessage = %d\n",
               static_cast<int>(reinterpret_cast<intptr_t>(m_builders.message)));
    {
        std::lock_guard lock(m_layerMutex);
        Build(m_builders.message, "UIMessage", m_arrLayers);
    }
    // With send 0 the box is only built, for a caller that sends the layers itself.
    if (send)
        SendMessageLayer();
    DebugTrace("CGuiDriver::ShowMessage: progress info : %d \n", m_Progress_Info.load());
}

template <class Build> void CGuiDriver::ShowOverAnyButResult(const char* name, Build build) {
    {
        std::lock_guard lock(m_layerMutex);
        // The update thread sets page 15 before it builds the result under this lock: a box
        // built before that is replaced by the result, and none is built over it afterwards.
        if (m_Progress_Info == kResultPage) {
            DebugTrace("%s--%s: the update's result stays\n", kModule, name);
            return;
        }
        build();
    }
    // Sent after the lock is released, and only when the box was actually built.
    SendMessageLayer();
}

void CGuiDriver::ShowNotice(const std::string& text) {
    ShowOverAnyButResult("ShowNotice",
                         [&] { Build(m_builders.notice, "UIMessage", m_arrLayers, text); });
}

void CGuiDriver::ShowCloseRefused() {
    ShowOverAnyButResult("ShowCloseRefused", [&] {
        Build(m_builders.closeRefused, "UIFirmwareDownload", m_arrLayers);
    });
}

void CGuiDriver::SendMessageLayer() {
    // The layer's content is written first and the show request with 1 follows, so the layer is
    // filled before it appears.
    win::SendMessageA(m_hWnd, WM_UPDATE_LAYER, LAYER_MESSAGE, 0);
    win::SendMessageA(m_hWnd, WM_SHOW_HIDE_LAYER, LAYER_MESSAGE, 1);
}

void CGuiDriver::SelectDevice(int index, int show) {
    // ChooseSelectedDevice decides the index actually used; a negative one means no drive and
    // sends the page back to 5.
    int selected = ChooseSelectedDevice(index);
    g_UpdaterInfo.m_iDeviceSelected = selected;
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
    int page = m_Progress_Info;
    if (selected < 0) {
        m_Progress_Info = 5;
    } else {
        bool unchecked = g_UpdaterInfo.m_arrDevices[selected].m_firmware_update.m_bIsNew < 0;
        // For example, on page 7 a drive whose m_bIsNew is negative sends the page back to 5, as
        // does any page from 9 to 16, while on page 3 the page stays.
        if ((page >= 6 && page <= 8 && unchecked) || (page >= 9 && page <= 16))
            m_Progress_Info = 5;
    }
    // The page is drawn again only when show is 1.
    if (show == 1)
        ShowMainWin(m_Progress_Info);
}

void CGuiDriver::RescanDevice(int busyCheck) {
    DebugTrace("RescanDevice(%d)\n", busyCheck);
    // With busyCheck set, a running update check shows the localized notice instead of starting a
    // scan.
    if (busyCheck && g_UpdaterInfo.m_updateCheck.mThreadRunning) {
        const Culture& culture = g_UpdaterInfo.m_culture;
        win::MessageBoxW(m_hWnd, culture.m_strAlreadyRunning, culture.m_strAppTitle, win::MB_OK);
        return;
    }
    g_UpdaterInfo.m_engine.runDeviceScanThread();
}

void CGuiDriver::ReportProgress(int percent, int code) {
    // No progress message is sent before the window handle exists; the code goes in wParam and the
    // percentage in lParam.
    win::HWND hwnd = m_hWnd;
    if (hwnd)
        win::SendMessageA(hwnd, WM_UPDATE_PROGRESS, static_cast<win::WPARAM>(code), percent);
}
