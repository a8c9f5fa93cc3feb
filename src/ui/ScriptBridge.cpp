// window.external: the external-method table, its dispatch ids, the argument rules and the
// script methods.
#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "update/InSystemUpdate.h"
#include "update/RestartPowerOff.h"
#include "util/DebugTrace.h"
#include "win/dialogs.h"
#include "win/shell.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Module name put at the front of this file's trace lines.
const char* const kModule = "HTMLDriver";
// NavAbout and NavCulture ignore the click while this page, the running download, is showing.
constexpr int kPageDuringDownload = 14;

// Pairs a script-visible name with its member handler; RegisterExternalMethods numbers the pairs
// by their position.
struct MethodName {
    const char* name;
    ExternalHandler handler;
};

// Arguments arrive in reverse order: the script's last argument is element 0.
int IntArg(const win::DISPPARAMS* params, unsigned index) {
    // The index is not checked here; every caller reads only below cArgs, which Invoke has clamped
    // to the size of rgvarg.
    return win::VariantToInt(params->rgvarg[index]);
}

std::string TextArg(const win::DISPPARAMS* params, unsigned index) {
    // Starts from an empty string, which VariantToText fills.
    std::string text;
    win::VariantToText(params->rgvarg[index], text);
    return text;
}

CDevice* SelectedDevice() {
    int index = g_UpdaterInfo.m_iDeviceSelected;
    // Null for a negative index or one beyond the device array; callers then skip their device
    // work.
    return index >= 0 && index < MAX_DEVICES ? &g_UpdaterInfo.m_arrDevices[index] : nullptr;
}

} // namespace

void HTMLDriver::RegisterExternalMethods() {
    // The order fixes the dispatch ids the page has been written against.
    static const MethodName methods[] = {
        {"Show", &HTMLDriver::Show},
        {"Close", &HTMLDriver::Close},
        {"SetTitle", &HTMLDriver::SetTitle},
        {"MinimizeWindow", &HTMLDriver::MinimizeWindow},
        {"SetOpacity", &HTMLDriver::SetOpacity},
        {"ConfirmReboot", &HTMLDriver::ConfirmReboot},
        {"CancelReboot", &HTMLDriver::CancelReboot},
        {"SystemShutdown", &HTMLDriver::SystemShutdown},
        {"HideAllLayers", &HTMLDriver::OnHideAllLayers},
        {"RefreshDevices", &HTMLDriver::RefreshDevices},
        {"DeviceSelected", &HTMLDriver::DeviceSelected},
        {"SelectCulture", &HTMLDriver::SelectCulture},
        {"SelectCultureClose", &HTMLDriver::SelectCultureClose},
        {"CheckForFirmwareUpdates", &HTMLDriver::CheckForFirmwareUpdates},
        {"NavHome", &HTMLDriver::NavHome},
        {"NavFirmwareUpdate", &HTMLDriver::NavHome},
        {"NavFirmwareDownload", &HTMLDriver::NavFirmwareDownload},
        {"NavAbout", &HTMLDriver::NavAbout},
        {"NavHelp", &HTMLDriver::NavHelp},
        {"NavForums", &HTMLDriver::NavForums},
        {"NavCulture", &HTMLDriver::NavCulture},
        {"ReadEULA", &HTMLDriver::ReadEULA},
        {"Processing", &HTMLDriver::Processing},
        {"ShowEula", &HTMLDriver::ShowEula},
        {"DownloadFirmwareConfirm", &HTMLDriver::DownloadFirmwareConfirm},
        {"DownloadFirmwareCancel", &HTMLDriver::DownloadFirmwareCancel},
        {"SelectFwUpdateMethod", &HTMLDriver::SelectFwUpdateMethod},
        {"CloseMessageBox", &HTMLDriver::CloseMessageBox},
        {"OpenURL", &HTMLDriver::OpenURL},
        {"PrepareBootUpdate", &HTMLDriver::PrepareBootUpdate},
    };
    // Ids run consecutively in table order: Show gets kFirstExternalDispId and PrepareBootUpdate,
    // the thirtieth entry, kFirstExternalDispId + 29. NavFirmwareUpdate has its own id but runs
    // NavHome's handler.
    win::DISPID next = kFirstExternalDispId;
    for (const MethodName& m : methods)
        m_mapExternal[m.name] = {next++, m.handler};
}

std::vector<std::string> HTMLDriver::ExternalMethodNames() const {
    // The map is keyed by name, so (id, name) pairs are sorted to list the names in dispatch-id
    // order; ids are unique, so the name never decides the order.
    std::vector<std::pair<win::DISPID, std::string>> byId;
    for (const auto& [name, method] : m_mapExternal)
        byId.emplace_back(method.dispid, name);
    std::sort(byId.begin(), byId.end());
    std::vector<std::string> names;
    for (auto& entry : byId)
        names.push_back(std::move(entry.second));
    return names;
}

win::HRESULT HTMLDriver::GetIDsOfNames(const std::string& name, win::DISPID* id) {
    auto it = m_mapExternal.find(name);
    // A null id pointer is allowed, and the return value alone then tells whether the name is
    // known.
    if (id)
        *id = it == m_mapExternal.end() ? win::DISPID_UNKNOWN : it->second.dispid;
    return it == m_mapExternal.end() ? win::DISP_E_UNKNOWNNAME : win::S_OK;
}

win::HRESULT HTMLDriver::Invoke(win::DISPID id, win::DISPPARAMS* params, win::VARIANT* result) {
    // Ids below the first external id belong to no script method.
    if (id < kFirstExternalDispId)
        return win::E_NOTIMPL;
    // The map is keyed by name, so the id is found by a linear search.
    for (const auto& [name, method] : m_mapExternal) {
        if (method.dispid != id)
            continue;
        win::DISPPARAMS none;
        // Without params a local DISPPARAMS is passed, so handlers can always read cArgs.
        win::DISPPARAMS* args = params ? params : &none;
        // The count is clamped to the variants actually present, written back into the caller's
        // structure, so any handler reading below cArgs stays inside rgvarg.
        args->cArgs = std::min<unsigned>(args->cArgs, static_cast<unsigned>(args->rgvarg.size()));
        (this->*method.handler)(args, result);
        // Handlers report nothing back, so a matched id returns S_OK whether or not the handler
        // acted.
        return win::S_OK;
    }
    return win::E_NOTIMPL;
}

void HTMLDriver::Show(win::DISPPARAMS* params, win::VARIANT*) {
    unsigned count = params->cArgs;
    // The size is the last two arguments; without two there is none to read.
    if (count < 2)
        return;
    // Arguments arrive reversed: Show(width, height) puts width at 1 and height at 0, and Show(x,
    // y, width, height) puts x at 3 and y at 2.
    m_iWidth = IntArg(params, 1);
    m_iHeight = IntArg(params, 0);
    win::HWND hwnd = m_hWnd;
    win::RECT reference;
    win::HWND owner = win::GetParent(hwnd);
    // The reference is the owner's rectangle, or the desktop's when there is no owner or its
    // rectangle cannot be read.
    if (!owner || !win::GetWindowRect(owner, &reference))
        win::GetWindowRect(win::GetDesktopWindow(), &reference);
    long long x = 0, y = 0;
    // Four arguments offset the window from the reference's top-left corner. Five arguments, whose
    // first is "mouse", offset it from the cursor.
    if (count == 4) {
        x = static_cast<long long>(reference.left) + IntArg(params, 3);
        y = static_cast<long long>(reference.top) + IntArg(params, 2);
    } else if (count == 5 && TextArg(params, 4) == "mouse") {
        win::POINT cursor;
        win::GetCursorPos(&cursor);
        x = static_cast<long long>(cursor.x) + IntArg(params, 3);
        y = static_cast<long long>(cursor.y) + IntArg(params, 2);
    } else {
        // Two arguments, and every count without a place of its own: centred.
        x = (static_cast<long long>(reference.left) + reference.right - m_iWidth) / 2;
        y = (static_cast<long long>(reference.top) + reference.bottom - m_iHeight) / 2;
    }
    // Sums are taken in 64 bits and clamped to the 16-bit signed range, so large script offsets
    // cannot overflow int; e.g. 40000 becomes 32767.
    auto screen = [](long long v) { return static_cast<int>(std::clamp(v, -32768LL, 32767LL)); };
    win::MoveWindow(hwnd, screen(x), screen(y), m_iWidth, m_iHeight, 1);
    win::RECT client;
    // The hosted window is stretched over the client area, and this is skipped when there is no
    // host or the client rectangle cannot be read.
    if (m_hWndHost && win::GetClientRect(hwnd, &client))
        win::MoveWindow(m_hWndHost, 0, 0, client.right, client.bottom, 1);
    win::ShowWindow(hwnd, win::SW_SHOW);
    DebugTrace("%s--Show end\n", kModule);
}

void HTMLDriver::Close(win::DISPPARAMS*, win::VARIANT*) {
    // Posted rather than sent, so the close is handled only after this script call has returned;
    // it carries a WPARAM of -1.
    win::PostMessageA(m_hWnd, win::WM_CLOSE, static_cast<win::WPARAM>(-1), 0);
}

void HTMLDriver::SetTitle(win::DISPPARAMS*, win::VARIANT*) {}

void HTMLDriver::MinimizeWindow(win::DISPPARAMS*, win::VARIANT*) {
    win::ShowWindow(m_hWnd, win::SW_SHOWMINIMIZED);
}

void HTMLDriver::SetOpacity(win::DISPPARAMS* params, win::VARIANT*) {
    // Percentages outside 0..100 are taken as the nearest end, never wrapped into a byte.
    int opacity = params->cArgs == 1 ? std::clamp(IntArg(params, 0), 0, 100) : 100;
    win::HWND hwnd = m_hWnd;
    // SetLayeredWindowAttributes needs WS_EX_LAYERED. OR-ing keeps the other extended styles.
    win::SetWindowLongA(hwnd, win::GWL_EXSTYLE,
                        win::GetWindowLongA(hwnd, win::GWL_EXSTYLE) |
                            static_cast<win::LONG>(win::WS_EX_LAYERED));
    // The percentage becomes an alpha byte by integer scaling: 50 gives 50 * 255 / 100 = 127, and
    // 100 gives 255.
    win::SetLayeredWindowAttributes(hwnd, 0, static_cast<win::BYTE>(opacity * 255 / 100),
                                    win::LWA_ALPHA);
}

void HTMLDriver::ConfirmReboot(win::DISPPARAMS*, win::VARIANT*) {
    DebugTrace("%s--ProceedReboot: Device number: %d\n", kModule,
               g_UpdaterInfo.m_iDeviceSelected.load());
    ProceedReboot();
}

void HTMLDriver::CancelReboot(win::DISPPARAMS*, win::VARIANT*) {
    DebugTrace("%s--CancelReboot: Device number: %d\n", kModule,
               g_UpdaterInfo.m_iDeviceSelected.load());
    // Does nothing when no drive is selected.
    if (CDevice* device = SelectedDevice())
        device->m_firmware_update.CancelReboot();
}

// The call written as ::SystemShutdown reaches the free function, not this handler of the same
// name.
void HTMLDriver::SystemShutdown(win::DISPPARAMS*, win::VARIANT*) {
    DebugTrace("%s--ProceedReboot: Device number: %d\n", kModule,
               g_UpdaterInfo.m_iDeviceSelected.load());
    ::SystemShutdown();
}

void HTMLDriver::OnHideAllLayers(win::DISPPARAMS*, win::VARIANT*) {
    DebugTrace("%s--OnHideAllLayers(%d, %d, %d)\n", kModule, 0, 0, 0);
    // Runs the page's own HideAllLayers script function with one empty argument.
    CallPageFunction("HideAllLayers", {""});
}

void HTMLDriver::RefreshDevices(win::DISPPARAMS*, win::VARIANT*) {
    Manager().RescanDevice(1);
}

void HTMLDriver::DeviceSelected(win::DISPPARAMS* params, win::VARIANT*) {
    // Ignored unless exactly one argument, the device index, is given.
    if (params->cArgs == 1)
        Manager().SelectDevice(IntArg(params, 0), 1);
}

void HTMLDriver::SelectCulture(win::DISPPARAMS* params, win::VARIANT*) {
    if (params->cArgs != 1)
        return;
    // The id arrives as decimal text. Text that is not a number gives 0, and the value is cut to
    // 16 bits, so "70000" becomes 4464.
    auto id = static_cast<uint16_t>(std::strtol(TextArg(params, 0).c_str(), nullptr, 10));
    CGuiDriver& manager = Manager();
    // The culture is switched before the layer lock is taken. The culture layer is always rebuilt,
    // but the header and menu are rebuilt only when the switch loaded.
    bool loaded = g_UpdaterInfo.m_culture.SwitchCulture(id);
    {
        // Builders run under m_layerMutex, as PageBuilders requires. The block releases the lock
        // before ShowMainWin redisplays the current page.
        std::lock_guard lock(manager.m_layerMutex);
        const PageBuilders& b = manager.m_builders;
        if (b.culture)
            b.culture(manager.m_arrLayers);
        if (loaded && b.header)
            b.header(manager.m_arrLayers);
        if (loaded && b.menu)
            b.menu(manager.m_arrLayers);
    }
    manager.ShowMainWin(manager.m_Progress_Info);
}

void HTMLDriver::SelectCultureClose(win::DISPPARAMS*, win::VARIANT*) {
    CGuiDriver& manager = Manager();
    {
        std::lock_guard lock(manager.m_layerMutex);
        // Only the visible flag changes; the layer's content is kept for its next show.
        manager.m_arrLayers[LAYER_CULTURE].visible = 0;
    }
    manager.ShowMainWin(5);
}

void HTMLDriver::CheckForFirmwareUpdates(win::DISPPARAMS*, win::VARIANT*) {
    // The wait cursor is set before the check, and the arrow is set again once CheckFirmwareUpdate
    // returns.
    win::SetCursor(win::LoadCursorA(nullptr, win::IDC_WAIT));
    // A message the user closed with its button is still pending; it belongs to the last page.
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
    // Page 8 is shown first, so the wait line and the cancel button are on screen while the check
    // runs.
    Manager().ShowMainWin(8);
    g_UpdaterInfo.m_updateCheck.CheckFirmwareUpdate(1, 6, g_UpdaterInfo.m_iDeviceSelected);
    win::SetCursor(win::LoadCursorA(nullptr, win::IDC_ARROW));
}

void HTMLDriver::NavHome(win::DISPPARAMS*, win::VARIANT*) {
    // Clears a pending message so that the home page (5) shows without it.
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
    Manager().ShowMainWin(5);
}

namespace {

// The engine sends to one drive at a time: while another drive's update runs, this one's is
// refused in plain words rather than shown with the other's progress.
bool AnotherDriveIsUpdating(CGuiDriver& manager) {
    int running = RunningUpdateDrive();
    // A negative result means no update runs. An update of the selected drive itself is let
    // through, so its progress can be shown.
    if (running < 0 || running == g_UpdaterInfo.m_iDeviceSelected)
        return false;
    DebugTrace("%s--update refused: drive %d is being updated\n", kModule, running);
    manager.ShowNotice(g_UpdaterInfo.m_culture.m_strOtherDriveUpdating);
    return true;
}

} // namespace

void HTMLDriver::NavFirmwareDownload(win::DISPPARAMS* params, win::VARIANT*) {
    if (AnotherDriveIsUpdating(Manager()))
        return;
    unsigned count = params->cArgs;
    if (CDevice* device = SelectedDevice()) {
        FirmwareUpdate& update = device->m_firmware_update;
        // The method is 7 unless the script passes one. With one argument it is element 0; with
        // two it is element 1 (the script's first), and element 0 is then the parameter.
        update.m_iDownloadMethod = 7;
        if (count == 1 || count == 2)
            update.m_iDownloadMethod = IntArg(params, count - 1);
        if (count == 2) {
            std::string number = TextArg(params, 0);
            // An empty parameter is stored as -1, and other text is read as decimal, so
            // NavFirmwareDownload(3, "12") sets method 3 and parameter 12.
            update.m_iDownloadParam =
                number.empty() ? -1 : static_cast<int>(std::strtol(number.c_str(), nullptr, 10));
        }
    }
    // With no drive selected no method is stored, yet the page still moves to 9.
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
    // Page 9 is the first of the download range (9 to 15) and is set before the download is shown.
    Manager().m_Progress_Info = 9;
    Manager().ShowFirmwareDownload(1);
}

void HTMLDriver::NavAbout(win::DISPPARAMS*, win::VARIANT*) {
    if (Manager().m_Progress_Info == kPageDuringDownload)
        return;
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
    Manager().ShowMainWin(3);
}

void HTMLDriver::OpenVendorPage(const std::string& path) {
    // The path is appended to m_strMainUrl as it is.
    win::ShellExecuteA(m_hWnd, "open", g_UpdaterInfo.m_strMainUrl + path, "", "",
                       win::SW_SHOWNORMAL);
}

void HTMLDriver::NavHelp(win::DISPPARAMS*, win::VARIANT*) {
    // The current culture's name is the help page's file name.
    OpenVendorPage("QelvariZODUrizavu/support/" + g_UpdaterInfo.m_culture.GetCultureName() +
                   ".html");
}

void HTMLDriver::NavForums(win::DISPPARAMS*, win::VARIANT*) {
    OpenVendorPage("QelvariZODUrizavu/forums/" + g_UpdaterInfo.m_culture.GetCultureName() +
                   ".html");
}

void HTMLDriver::NavCulture(win::DISPPARAMS*, win::VARIANT*) {
    if (Manager().m_Progress_Info == kPageDuringDownload)
        return;
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
    Manager().ShowMainWin(4);
}

void HTMLDriver::ReadEULA(win::DISPPARAMS*, win::VARIANT*) {
    OpenVendorPage("EULA/english_Qelvari_EULA.html");
}

void HTMLDriver::Processing(win::DISPPARAMS*, win::VARIANT*) {
    const Culture& culture = g_UpdaterInfo.m_culture;
    // The box is modal, so this script call returns only once the user closes it.
    win::MessageBoxW(m_hWnd, culture.m_strCannotGoHome, culture.m_strAppTitle, win::MB_OK);
}

void HTMLDriver::ShowEula(win::DISPPARAMS*, win::VARIANT*) {
    // Page 17 shows the EULA layer.
    Manager().ShowMainWin(17);
}

void HTMLDriver::DownloadFirmwareConfirm(win::DISPPARAMS*, win::VARIANT*) {
    if (AnotherDriveIsUpdating(Manager()))
        return;
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
    // Page 10 follows the confirmation, after the same check for another drive's running update as
    // NavFirmwareDownload.
    Manager().m_Progress_Info = 10;
    Manager().ShowFirmwareDownload(1);
}

void HTMLDriver::DownloadFirmwareCancel(win::DISPPARAMS*, win::VARIANT*) {
    // Cancels for the selected drive's index.
    g_UpdaterInfo.m_updateCheck.DownloadFirmwareCancel(g_UpdaterInfo.m_iDeviceSelected);
}

void HTMLDriver::SelectFwUpdateMethod(win::DISPPARAMS* params, win::VARIANT*) {
    if (params->cArgs != 1)
        return;
    int method = IntArg(params, 0);
    // The method is stored on the manager first and then sent synchronously, with 9 and the method
    // as the message parameters.
    Manager().m_iUpdateMethod = method;
    win::SendMessageA(m_hWnd, WM_SWITCH_FW_UPDATE_TAB, 9, method);
}

void HTMLDriver::CloseMessageBox(win::DISPPARAMS*, win::VARIANT*) {
    // Clears the pending message, then tells the engine the result box was closed.
    g_UpdaterInfo.m_Message_Type = MSG_NONE;
    g_UpdaterInfo.m_engine.ResultClosed();
}

void HTMLDriver::OpenURL(win::DISPPARAMS* params, win::VARIANT*) {
    // The shell opens web addresses only, so the page cannot start other programs.
    if (params->cArgs == 1)
        win::ShellExecuteA(m_hWnd, "open", TextArg(params, 0), "", "", win::SW_SHOWNORMAL);
}

void HTMLDriver::PrepareBootUpdate(win::DISPPARAMS* params, win::VARIANT*) {
    // Ignored unless exactly one argument is given; its text goes to BootTimeUpdate unchanged.
    if (params->cArgs == 1)
        Manager().BootTimeUpdate(TextArg(params, 0));
}
