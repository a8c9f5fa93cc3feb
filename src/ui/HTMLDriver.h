#pragma once
// The host window of the page: a window holding the browser control, the modal message loop, the
// private messages that change the page, and the script object the page reaches as
// window.external.
#include "win/device_notify.h"
#include "win/dispatch.h"
#include "win/messages.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

class CGuiDriver;
class HTMLDriver;

constexpr win::UINT WM_UPDATE_LAYER = win::WM_USER + 1;
constexpr win::UINT WM_UPDATE_ALL_LAYER = win::WM_USER + 2;
constexpr win::UINT WM_UPDATE_PROGRESS = win::WM_USER + 3;
constexpr win::UINT WM_SHOW_HIDE_LAYER = win::WM_USER + 8;
constexpr win::UINT WM_SWITCH_FW_UPDATE_TAB = win::WM_USER + 24;
/// wParam 1: the wait cursor, 0: the arrow. A worker changes the cursor through the window, so
/// that its wait ends when the window is gone.
constexpr win::UINT WM_SET_WAIT_CURSOR = win::WM_USER + 30;

/// Dispatch id of the first external method; the others follow in registration order.
constexpr win::DISPID kFirstExternalDispId = 100000;

/// A script method reads its own arguments (in reverse order) from the call's block.
using ExternalHandler = void (HTMLDriver::*)(win::DISPPARAMS* params, win::VARIANT* result);

struct ExternalMethod {
    win::DISPID dispid = 0;
    ExternalHandler handler = nullptr;
};

class HTMLDriver : public win::IDispatch {
  public:
    virtual ~HTMLDriver();

    /// The window's own handle from its creation until it is destroyed; workers send the private
    /// messages to it.
    std::atomic<win::HWND> m_hWnd{nullptr};
    std::string m_bstrPage;         ///< page name, "main.html"
    win::HWND m_hWndHost = nullptr; ///< child window holding the browser control
    int m_iWidth = 0;               ///< size asked for by the page's Show
    int m_iHeight = 0;
    std::map<std::string, ExternalMethod> m_mapExternal; ///< by name, exact case
    win::HDEVNOTIFY m_hDevNotify = nullptr;

    /// Creates and shows the window, runs the message loop until a posted close (not on page 14)
    /// or a quit, destroys the window and gives the loop's result: -1 after a close, the exit
    /// code after a quit, -1 when the window could not be made. Window thread.
    int DoModal(win::HWND owner);

    win::HRESULT GetIDsOfNames(const std::string& name, win::DISPID* id) override;
    /// E_NOTIMPL for ids below 100000 and ids of no method; else runs the method, S_OK.
    win::HRESULT Invoke(win::DISPID id, win::DISPPARAMS* params, win::VARIANT* result) override;
    /// Method names in dispatch-id order: what page script finds on window.external.
    std::vector<std::string> ExternalMethodNames() const;

    /// Host to page, window thread: a global page function with text arguments, or an
    /// element's inner HTML (E_FAIL without such an element).
    win::HRESULT CallPageFunction(const std::string& name, const std::vector<std::string>& args);
    win::HRESULT SetInnerHTML(const std::string& id, const std::string& html);

    /// For the rest of the program, from any thread: bring the window back and to the front
    /// (another copy of the program was started), hide it, or end the loop with `exitCode`.
    void RestoreWindow();
    void HideWindow();
    void Quit(int exitCode);

  protected:
    HTMLDriver();

  private:
    static win::LRESULT WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                   win::LPARAM lParam);
    win::LRESULT OnMessage(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                           win::LPARAM lParam);
    int RunMessageLoop();
    int OnCreate(win::HWND hwnd);
    void OnClose();
    void OnDeviceChange(win::WPARAM event, win::LPARAM record);
    void RegisterForDisks(win::HWND hwnd);
    void FillHost();
    win::LRESULT OnUpdateLayer(win::WPARAM layer);
    win::LRESULT OnUpdateAllLayer(win::UINT message, win::WPARAM page, win::LPARAM lParam);
    win::LRESULT OnUpdateProgress(win::WPARAM code, win::LPARAM percent);
    win::LRESULT OnShowHideLayer(win::WPARAM layer, win::LPARAM show);
    /// CGuiDriver is the only class made from this one.
    CGuiDriver& Manager();

    // Script methods, in the order of the external-method table.
    void Show(win::DISPPARAMS* params, win::VARIANT* result);
    void Close(win::DISPPARAMS* params, win::VARIANT* result);
    void SetTitle(win::DISPPARAMS* params, win::VARIANT* result);
    void MinimizeWindow(win::DISPPARAMS* params, win::VARIANT* result);
    void SetOpacity(win::DISPPARAMS* params, win::VARIANT* result);
    void ConfirmReboot(win::DISPPARAMS* params, win::VARIANT* result);
    void CancelReboot(win::DISPPARAMS* params, win::VARIANT* result);
    void SystemShutdown(win::DISPPARAMS* params, win::VARIANT* result);
    void OnHideAllLayers(win::DISPPARAMS* params, win::VARIANT* result);
    void RefreshDevices(win::DISPPARAMS* params, win::VARIANT* result);
    void DeviceSelected(win::DISPPARAMS* params, win::VARIANT* result);
    void SelectCulture(win::DISPPARAMS* params, win::VARIANT* result);
    void SelectCultureClose(win::DISPPARAMS* params, win::VARIANT* result);
    void CheckForFirmwareUpdates(win::DISPPARAMS* params, win::VARIANT* result);
    void NavHome(win::DISPPARAMS* params, win::VARIANT* result);
    void NavFirmwareDownload(win::DISPPARAMS* params, win::VARIANT* result);
    void NavAbout(win::DISPPARAMS* params, win::VARIANT* result);
    void NavHelp(win::DISPPARAMS* params, win::VARIANT* result);
    void NavForums(win::DISPPARAMS* params, win::VARIANT* result);
    void NavCulture(win::DISPPARAMS* params, win::VARIANT* result);
    void ReadEULA(win::DISPPARAMS* params, win::VARIANT* result);
    void Processing(win::DISPPARAMS* params, win::VARIANT* result);
    void ShowEula(win::DISPPARAMS* params, win::VARIANT* result);
    void DownloadFirmwareConfirm(win::DISPPARAMS* params, win::VARIANT* result);
    void DownloadFirmwareCancel(win::DISPPARAMS* params, win::VARIANT* result);
    void SelectFwUpdateMethod(win::DISPPARAMS* params, win::VARIANT* result);
    void CloseMessageBox(win::DISPPARAMS* params, win::VARIANT* result);
    void OpenURL(win::DISPPARAMS* params, win::VARIANT* result);
    /// The "at the next start" button: the boot-time action with the command it names.
    void PrepareBootUpdate(win::DISPPARAMS* params, win::VARIANT* result);

    void OpenVendorPage(const std::string& path);
    void RegisterExternalMethods();
};
