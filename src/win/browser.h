#pragma once
// The browser control: a web view filling a window, showing the program's page from its own
// resources, with window.external reaching the host. Window thread, except where noted.
#include "win/dispatch.h"
#include "win/window.h"

#include <string>
#include <vector>

namespace win {

/// Browser automation (a WebDriver session drives the program), set before the first control.
struct BrowserAutomation {
    bool allowed = false;
    std::string applicationName; ///< the name the session's client asks for
    std::string applicationVersion;
    /// Called when the session closes the program's view: the program ends.
    void (*onClose)() = nullptr;
};

/// Process-wide, before the first CreateBrowserControl; later calls change nothing (FALSE).
/// Any thread.
BOOL SetBrowserAutomation(const BrowserAutomation& automation);

/// Creates the control filling window `host` and loads `address`, a resource address
/// "res://<module path>/<name>" (the module path in Windows form, as GetModuleFileNameA gives
/// it). Relative addresses in the page reach the same module: "<name>" is its HTML resource
/// (type "HTML"), "<TYPE>/<name>" a resource of that type, the name in upper case. Only the
/// program's own module is served. Page script sees window.external with exactly `methods`,
/// each call reaching `external` on the window thread. The page never navigates elsewhere; an
/// http or https link opens in the default browser. FALSE with ERROR_INVALID_PARAMETER for an
/// address that is not a resource address, ERROR_INVALID_WINDOW_HANDLE for a stale host.
BOOL CreateBrowserControl(HWND host, const std::string& address, IDispatch* external,
                          const std::vector<std::string>& methods);

/// Calls global function `name` of the page with text arguments and waits for it: S_OK,
/// DISP_E_UNKNOWNNAME when the page has no such function (yet), E_FAIL when the page did not
/// answer or threw, RPC_E_WRONG_THREAD off the window thread.
HRESULT CallPageFunction(HWND host, const std::string& name, const std::vector<std::string>& args);
/// Sets the inner HTML of the page element with id `id`: S_OK, E_FAIL when there is none.
HRESULT SetElementInnerHTML(HWND host, const std::string& id, const std::string& html);

/// One host-to-page call of a batch: a page function with text arguments, or (with `element`)
/// the inner HTML of the element with id `name`, set to `args[0]`.
struct PageCall {
    bool element = false;
    std::string name;
    std::vector<std::string> args;
};
/// Runs `calls` in order in one round trip to the page, each as CallPageFunction or
/// SetElementInnerHTML alone would, and gives each one's result; a call that fails does not stop
/// the next. Every result is the failure of the round trip when the page did not answer.
std::vector<HRESULT> CallPage(HWND host, const std::vector<PageCall>& calls);
/// Runs `script` in the page and gives its value as JSON text (for checks of the page's
/// state); S_OK or E_FAIL.
HRESULT EvaluatePageScript(HWND host, const std::string& script, std::string& resultJson);
/// The address the control shows, as the web view has it.
std::string GetBrowserLocation(HWND host);
/// Writes what the control shows as a PNG file at Windows path `pngPath`; FALSE on failure.
BOOL SaveBrowserSnapshot(HWND host, const std::string& pngPath);

} // namespace win
