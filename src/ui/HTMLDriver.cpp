/*
 * Runs the page's host window: DoModal creates it with WindowProc, which finds this object through
 * the window's user data and hands each message to OnMessage. Workers change the page by sending
 * the private messages, whose handlers run on the window thread, copy the layer table through
 * CopyLayers and write it into the browser control. A close goes round the loop: OnClose posts
 * WM_CLOSE with -1, and RunMessageLoop either refuses it or ends with that value. Disk arrivals
 * and removals can start a drive rescan.
 */
#include "ui/HTMLDriver.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "ui/Utf16.h"
#include "update/BootActions.h"
#include "update/InSystemUpdate.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "win/browser.h"
#include "win/dialogs.h"
#include "win/modules.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kModule = "HTMLDriver";
constexpr int kIconId = 102;
constexpr int kPageDuringDownload = 14;
// Marks the close posted by OnClose; cast back to int in RunMessageLoop, it becomes DoModal's
// result of -1.
constexpr win::WPARAM kClosedByUser = static_cast<win::WPARAM>(-1);

// Uses the product version read from the module, or the built-in version when that read gives an
// empty string; snprintf cuts a title longer than 255 characters.
std::string WindowTitle() {
    std::string version = GetProductVersion(nullptr);
    char title[256];
    std::snprintf(title, sizeof title, "Qelvari ZOD Urizavu - %s",
                  version.empty() ? QZU_PRODUCT_VERSION : version.c_str());
    return title;
}

// A progress code's hundreds select the page's element prefix: code 1105 gives group 11 and
// "SecureErase", while code 250 gives group 2 and falls to "FwDownload", as any unlisted group
// does.
const char* ProgressPrefix(unsigned group) {
    switch (group) {
    case 10:
    case 11:
    case 12:
        return "SecureErase";
    case 15:
        return "SanitizeUSB";
    case 16:
        return "Report";
    case 17:
        return "Trim";
    case 18:
        return "Smart";
    default:
        return "FwDownload";
    }
}

} // namespace

HTMLDriver::HTMLDriver() {
    RegisterExternalMethods();
}

HTMLDriver::~HTMLDriver() = default;

CGuiDriver& HTMLDriver::Manager() {
    return static_cast<CGuiDriver&>(*this);
}

int HTMLDriver::DoModal(win::HWND owner) {
    DebugTrace("DoModal()\r\n");
    DebugTrace("g_UpdaterInfo.launch_type = %d\r\n", g_UpdaterInfo.launch_type);
    // Only an owner that this call disabled is enabled again, so an owner that was already
    // disabled stays disabled.
    bool enableOwner = false;
    if (owner && win::IsWindowEnabled(owner)) {
        win::EnableWindow(owner, 0);
        enableOwner = true;
    }
    win::HWND hwnd = win::CreateWindowExA(0, WindowTitle(),
                                          win::WS_CAPTION | win::WS_SYSMENU | win::WS_MINIMIZEBOX,
                                          0, 0, 0, 0, owner, &HTMLDriver::WindowProc, this);
    // Without a window no message can ever end a loop: give up at once.
    int result = -1;
    if (hwnd) {
        // Registered once the window exists, since the disk notices go to it; the handle is
        // released again before the window is destroyed.
        RegisterForDisks(hwnd);
        result = RunMessageLoop();
        if (owner)
            win::SetForegroundWindow(owner);
        if (m_hDevNotify && !win::UnregisterDeviceNotification(m_hDevNotify))
            DebugTrace("Can not unregister device notify\n");
        m_hDevNotify = nullptr;
        win::DestroyWindow(hwnd);
    }
    if (enableOwner)
        win::EnableWindow(owner, 1);
    DebugTrace("DoModal() end retcode = %d\r\n", result);
    return result;
}

int HTMLDriver::RunMessageLoop() {
    win::MSG msg;
    for (;;) {
        int got = win::GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0)
            return got == 0 ? static_cast<int>(msg.wParam) : -1;
        win::TranslateMessage(&msg);
        // A posted close, such as OnClose's, is caught here before dispatch; a refused one is
        // dropped, so the window and the loop go on.
        if (msg.message == win::WM_CLOSE) {
            // The window cannot be closed while a firmware download runs.
            if (Manager().m_Progress_Info == kPageDuringDownload)
                continue;
            // Nor while the update writes a drive: without a window the user would not see it
            // end and might power off mid-write. The page says why.
            if (RunningUpdateDrive() >= 0) {
                DebugTrace("%s--close refused: an update is running\n", kModule);
                Manager().ShowCloseRefused();
                continue;
            }
            // Nor while the boot configuration is being changed: the page shows the wait.
            if (BootActionRunning()) {
                DebugTrace("%s--close refused: a boot action is running\n", kModule);
                continue;
            }
            return static_cast<int>(msg.wParam);
        }
        if (msg.message == win::WM_KEYDOWN)
            win::SendMessageA(m_hWnd, win::WM_KEYDOWN, msg.wParam, msg.lParam);
        win::DispatchMessageA(&msg);
    }
}

void HTMLDriver::RegisterForDisks(win::HWND hwnd) {
    win::DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = win::DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = win::GUID_DEVINTERFACE_DISK;
    m_hDevNotify =
        win::RegisterDeviceNotificationA(hwnd, &filter, win::DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!m_hDevNotify)
        DebugTrace("Can not register device notify (%d)\n", static_cast<int>(win::GetLastError()));
}

win::LRESULT HTMLDriver::WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                    win::LPARAM lParam) {
    // Until WM_CREATE has stored the object pointer from the creation parameters, messages find no
    // object and get the default handling.
    HTMLDriver* self = nullptr;
    if (message == win::WM_CREATE) {
        self =
            static_cast<HTMLDriver*>(reinterpret_cast<win::CREATESTRUCTA*>(lParam)->lpCreateParams);
        win::SetWindowLongPtrA(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(self));
    } else {
        self = reinterpret_cast<HTMLDriver*>(win::GetWindowLongPtrA(hwnd, win::GWLP_USERDATA));
    }
    return self ? self->OnMessage(hwnd, message, wParam, lParam)
                : win::DefWindowProcA(hwnd, message, wParam, lParam);
}

win::LRESULT HTMLDriver::OnMessage(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                   win::LPARAM lParam) {
    switch (message) {
    case win::WM_CREATE:
        return OnCreate(hwnd);
    case win::WM_CLOSE:
        OnClose();
        return 0;
    case win::WM_KEYDOWN:
        // The page's web view receives its keys itself.
        return 0;
    case win::WM_SIZING:
        FillHost();
        return 0;
    case win::WM_DEVICECHANGE:
        OnDeviceChange(wParam, lParam);
        return 0;
    case win::WM_DESTROY:
        m_hWnd = nullptr;
        m_hWndHost = nullptr;
        return 0;
    case WM_UPDATE_LAYER:
        return OnUpdateLayer(wParam);
    case WM_UPDATE_ALL_LAYER:
        return OnUpdateAllLayer(message, wParam, lParam);
    case WM_UPDATE_PROGRESS:
        return OnUpdateProgress(wParam, lParam);
    case WM_SHOW_HIDE_LAYER:
        return OnShowHideLayer(wParam, lParam);
    case WM_SET_WAIT_CURSOR:
        win::SetCursor(win::LoadCursorA(nullptr, wParam ? win::IDC_WAIT : win::IDC_ARROW));
        return 0;
    case WM_SWITCH_FW_UPDATE_TAB:
        CallPageFunction("SwitchFwUpdateTab", {std::to_string(static_cast<int>(lParam))});
        return 0;
    default:
        return win::DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

int HTMLDriver::OnCreate(win::HWND hwnd) {
    DebugTrace("%s - OnCreate() start\r\n", kModule);
    win::RECT client;
    win::GetClientRect(hwnd, &client);
    // The child window fills the client area and holds the browser control; FillHost keeps it
    // sized while the frame is resized.
    m_hWndHost = win::CreateWindowExA(0, "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, client.right,
                                      client.bottom, hwnd, nullptr, nullptr);
    if (!m_hWndHost) {
        DebugTrace("Can't create window for IE\r\n");
        // Returning -1 from WM_CREATE fails the creation, so DoModal gets no window and returns
        // -1.
        return -1;
    }
    m_hWnd = hwnd;
    if (win::HICON icon = win::LoadIconA(nullptr, kIconId))
        win::SendMessageA(hwnd, win::WM_SETICON, win::ICON_SMALL,
                          reinterpret_cast<win::LPARAM>(icon));
    std::string program;
    win::GetModuleFileNameA(nullptr, program, win::MAX_PATH);
    DebugTrace("before create IE\r\n");
    std::string address = "res://" + program + "/" + m_bstrPage;
    if (!win::CreateBrowserControl(m_hWndHost, address, this, ExternalMethodNames())) {
        DebugTrace("CreateControl failed\r\n");
        return -1;
    }
    win::SetFocus(m_hWndHost);
    DebugTrace("init variable\r\n");
    // Records the window as open and page 5 as the page shown.
    g_UpdaterInfo.m_bIsMainWinOpen = 1;
    Manager().m_Progress_Info = 5;
    DebugTrace("%s - OnCreate() end\r\n", kModule);
    return 0;
}

void HTMLDriver::OnClose() {
    // In debug mode the snapshot is written as UTF-16 to the work folder on each close request,
    // before the loop decides whether to refuse it.
    if (IsDebugMode()) {
        const PageBuilders& builders = Manager().m_builders;
        std::u16string snapshot =
            Utf16FromUtf8(builders.debugSnapshot ? builders.debugSnapshot() : std::string());
        std::string file = g_UpdaterInfo.m_strTmpPath + "main.html";
        writeMemoryToFile(file.c_str(), snapshot.c_str(), static_cast<long>(snapshot.size()), 1);
    }
    // The actual close is left to RunMessageLoop, which reads this posted message before it is
    // dispatched.
    win::PostMessageA(m_hWnd, win::WM_CLOSE, kClosedByUser, 0);
}

void HTMLDriver::FillHost() {
    win::RECT client;
    if (m_hWndHost && win::GetClientRect(m_hWnd, &client))
        win::MoveWindow(m_hWndHost, 0, 0, client.right, client.bottom, 1);
}

void HTMLDriver::OnDeviceChange(win::WPARAM event, win::LPARAM record) {
    // Only device-interface records of an arrival or a completed removal are read; other events
    // and a null record are ignored.
    if ((event != win::DBT_DEVICEARRIVAL && event != win::DBT_DEVICEREMOVECOMPLETE) || !record)
        return;
    auto* header = reinterpret_cast<const win::DEV_BROADCAST_HDR*>(record);
    if (header->dbch_devicetype != win::DBT_DEVTYP_DEVICEINTERFACE)
        return;
    auto* disk = reinterpret_cast<const win::DEV_BROADCAST_DEVICEINTERFACE_A*>(record);
    DebugTrace(event == win::DBT_DEVICEARRIVAL ? "add device : %s\n" : "remove device : %s\n",
               disk->dbcc_name);
    DebugTrace("dbcc_devicetype : %d\n", static_cast<int>(disk->dbcc_devicetype));
    // Only interfaces whose name begins with the 7 characters \\?\IDE start a rescan, and that
    // rescan skips the busy check.
    if (std::strncmp(disk->dbcc_name, "\\\\?\\IDE", 7) == 0)
        Manager().RescanDevice(0);
}

win::HRESULT HTMLDriver::CallPageFunction(const std::string& name,
                                          const std::vector<std::string>& args) {
    return m_hWndHost ? win::CallPageFunction(m_hWndHost, name, args) : win::E_FAIL;
}

win::HRESULT HTMLDriver::SetInnerHTML(const std::string& id, const std::string& html) {
    return m_hWndHost ? win::SetElementInnerHTML(m_hWndHost, id, html) : win::E_FAIL;
}

win::LRESULT HTMLDriver::OnUpdateLayer(win::WPARAM layer) {
    // Indices at or past kLayerCount are refused with E_FAIL before the table is read.
    if (layer >= static_cast<win::WPARAM>(kLayerCount))
        return win::E_FAIL;
    // The whole table is copied under the lock and the lock is released, so no lock is held while
    // the page is written.
    LayerEntry entry = Manager().CopyLayers()[layer];
    SetInnerHTML(entry.name, entry.content);
    return 0;
}

win::LRESULT HTMLDriver::OnUpdateAllLayer(win::UINT message, win::WPARAM page, win::LPARAM lParam) {
    DebugTrace("HTMLDriver::OnUpdateAllLayer(%d, %d, %d, )\r\n", static_cast<int>(message),
               static_cast<int>(page), static_cast<int>(lParam));
    if (!m_hWndHost)
        return win::E_FAIL;
    LayerTable layers = Manager().CopyLayers();
    win::HRESULT last = win::S_OK;
    bool toggleBox = true;
    // Only the first kRewrittenLayerCount layers are rewritten, and toggleBox sets a layer's
    // visibility only when its inner HTML was written.
    for (int i = 0; i < kRewrittenLayerCount; ++i) {
        const LayerEntry& layer = layers[i];
        DebugTrace("%d : %s\r\n", layer.id, layer.name.c_str());
        if (SetInnerHTML(layer.name, layer.content) == win::S_OK && toggleBox) {
            last = CallPageFunction("toggleBox", {layer.name, layer.visible == 1 ? "1" : "0"});
            // Once the page reports that it has no toggleBox function, the later layers skip the
            // call; other failures keep it on.
            toggleBox = last != win::DISP_E_UNKNOWNNAME;
        }
        DebugTrace("Update Layer - %s : %d\r\n", layer.name.c_str(), layer.visible);
    }
    int shown = static_cast<int>(page);
    // Pages 0 and 5 to 8 resync the update-method tab, and page 5 with no updatable drives calls
    // SetTargetDrivesScroll first. For example, page 7 makes only the SwitchFwUpdateTab call, and
    // the result is that of the last page call made, or S_OK when there was none.
    if (shown == 0 || (shown >= 5 && shown <= 8)) {
        if (shown == 5 && g_UpdaterInfo.m_iUpdatableDevices <= 0)
            last = CallPageFunction("SetTargetDrivesScroll", {});
        last = CallPageFunction("SwitchFwUpdateTab", {std::to_string(Manager().m_iUpdateMethod)});
    }
    DebugTrace("HTMLDriver::OnUpdateAllLayer() end\r\n");
    return last;
}

win::LRESULT HTMLDriver::OnUpdateProgress(win::WPARAM code, win::LPARAM percent) {
    // The percent is read as a signed 32-bit value, so 101 shows "101%" and hides that progress
    // layer.
    std::string prefix = ProgressPrefix(static_cast<uint32_t>(code) / 100);
    int value = static_cast<int32_t>(percent);
    std::string text = std::to_string(value) + "%";
    // Without the host nothing is sent; otherwise the result of the batch's first step, toggleBox,
    // is returned.
    if (!m_hWndHost)
        return win::E_FAIL;
    // One round trip for the three steps: the update thread waits for each progress value.
    return win::CallPage(m_hWndHost,
                         {{false, "toggleBox", {prefix + "ProgressLayer", value > 100 ? "0" : "1"}},
                          {false, "showProgressBar", {prefix + "SoFar", text}},
                          {true, prefix + "Percent", {text}}})
        .front();
}

win::LRESULT HTMLDriver::OnShowHideLayer(win::WPARAM layer, win::LPARAM show) {
    // Out-of-range layers get E_FAIL; `show` goes to toggleBox as decimal text, so 1 becomes "1".
    if (layer >= static_cast<win::WPARAM>(kLayerCount))
        return win::E_FAIL;
    return CallPageFunction("toggleBox",
                            {kLayerNames[layer], std::to_string(static_cast<int32_t>(show))});
}

// Without a window there is nothing to ask the window thread, which may itself be waiting in
// ExitMe for the caller.
void HTMLDriver::RestoreWindow() {
    // The atomic handle is read once, so the check and the calls use the same value even if
    // WM_DESTROY clears it meanwhile.
    win::HWND hwnd = m_hWnd;
    if (!hwnd)
        return;
    win::ShowWindow(hwnd, win::SW_RESTORE);
    win::SetForegroundWindow(hwnd);
}

void HTMLDriver::HideWindow() {
    if (win::HWND hwnd = m_hWnd)
        win::ShowWindow(hwnd, win::SW_HIDE);
}

void HTMLDriver::Quit(int exitCode) {
    // When the quit message reaches RunMessageLoop, it ends the loop and DoModal returns
    // `exitCode`.
    win::PostQuitMessage(exitCode);
}
