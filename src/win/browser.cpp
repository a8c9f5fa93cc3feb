/*
 * Hosts a WebKitGTK view inside a program window and confines it to the program's own resources.
 * CreateBrowserControl runs on the window thread and records a Control per host window. It builds
 * the view on one shared ephemeral context that serves the "res" scheme from the module's
 * resources, and injects a script whose window.external posts JSON messages. ScriptMessage turns
 * those messages into VARIANTs for the host's IDispatch. Host-to-page calls go as JSON to a fixed
 * dispatcher script, and the caller pumps messages until the answer comes or the time limit
 * passes. Automation settings must be fixed before the context is first made.
 */
#include "win/browser.h"

#include "win/browser_address.h"
#include "win/debug.h"
#include "win/messages.h"
#include "win/modules.h"
#include "win/paths.h"
#include "win/shell.h"
#include "win/window_internal.h"
#include "win/window_thread.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace win {
namespace {

// A page that does not answer within this time is taken as failed, so the window thread never
// hangs on a dead page.
constexpr unsigned kPageAnswerMs = 30000;
// The injected script and the signal connection both use this name, so the two must match.
constexpr const char* kMessageHandler = "qzuExternal";

// Per-host state, owned by g_controls and erased when the view is destroyed.
struct Control {
    HWND host = nullptr;
    WebKitWebView* view = nullptr;
    IDispatch* external = nullptr;
    std::string pageUri;      ///< the page, as the view names it
    std::string modulePrefix; ///< every address of the program module starts so
    // Set by DecidePolicy on every allowed navigation and read by LoadChanged to tell whether a
    // started load is the page.
    std::string lastAllowed;  ///< the last navigation let through
};

// Window thread only: the controls by host window, the web context, automation.
std::map<HWND, std::unique_ptr<Control>> g_controls;
WebKitWebContext* g_context = nullptr;
WebKitWebView* g_automationView = nullptr;
// At most one view is handed to an automation session; later requests from a session get none.
bool g_viewHandedToSession = false;

// Written before the first control, read on the window thread. Lock: g_automationMutex.
std::mutex g_automationMutex;
BrowserAutomation g_automation;
// Once the context exists, SetBrowserAutomation refuses changes, because the context's automation
// setting was taken from the earlier value.
bool g_contextMade = false;

void Log(const std::string& line) {
    OutputDebugStringA(("win: browser: " + line + "\n").c_str());
}

std::string Json(const nlohmann::json& value) {
    // ASCII only: line and paragraph separators and stray bytes cannot break the script text.
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

Control* ControlOf(HWND host) {
    auto it = g_controls.find(host);
    return it == g_controls.end() ? nullptr : it->second.get();
}

// Returns a copy taken under the lock, so callers can use it without holding the mutex.
BrowserAutomation Automation() {
    std::lock_guard lock(g_automationMutex);
    return g_automation;
}

// ---- the res protocol ----

void ServeResource(WebKitURISchemeRequest* request, gpointer) {
    // Handler of the "res" scheme. It parses the request address against the program's own path,
    // looks the resource up in the program module, and answers with its bytes and a content type
    // chosen from the name's extension. Anything unparsable or absent finishes with a not-found
    // error.
    ResourceName resource;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string program;
    // The program's path is what ParseResourceUri accepts as the module, so only this module's
    // resources are served.
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    HRSRC found = nullptr;
    if (ParseResourceUri(uri, program, resource))
        found = FindResourceA(nullptr, resource.name, resource.type.c_str());
    if (!found) {
        Log(std::string("no resource for ") + uri);
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no resource %s", uri);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    DWORD size = SizeofResource(nullptr, found);
    // The stream and the response each take their own reference, so the local references are
    // dropped once the request has its response.
    GBytes* bytes = g_bytes_new(LockResource(LoadResource(nullptr, found)), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, ContentTypeOf(resource.name).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// ---- automation ----

WebKitWebView* HandViewToSession(WebKitAutomationSession*, gpointer) {
    // Only the first request gets the view, and only while an automation view exists.
    if (g_viewHandedToSession || !g_automationView)
        return nullptr;
    g_viewHandedToSession = true;
    return g_automationView;
}

void SessionClosing(WebKitAutomationSession*, gpointer) {
    Log("automation session closes");
}

void AutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    BrowserAutomation automation = Automation();
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, automation.applicationName.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // Parts missing from the version stay 0: "2.5" gives 2.5.0, and text that is not a number
    // gives 0.0.0.
    std::sscanf(automation.applicationVersion.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(HandViewToSession), nullptr);
    g_signal_connect(session, "will-close", G_CALLBACK(SessionClosing), nullptr);
}

// Made lazily on the first control. The flag is set under the same lock that reads the settings,
// so a concurrent SetBrowserAutomation either lands first and is used, or is refused.
WebKitWebContext* Context() {
    if (g_context)
        return g_context;
    BrowserAutomation automation;
    {
        std::lock_guard lock(g_automationMutex);
        g_contextMade = true;
        automation = g_automation;
    }
    g_context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(g_context, "res", ServeResource, nullptr, nullptr);
    if (automation.allowed) {
        webkit_web_context_set_automation_allowed(g_context, TRUE);
        g_signal_connect(g_context, "automation-started", G_CALLBACK(AutomationStarted), nullptr);
    }
    return g_context;
}

// ---- page to host ----

VARIANT VariantOf(const nlohmann::json& value) {
    VARIANT v;
    // Integers that fit in 32 bits become VT_I4. A larger one, such as 5000000000, falls to the
    // next branch and becomes VT_R8, as do fractions.
    if (value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
        value.get<int64_t>() <= INT32_MAX) {
        v.vt = VT_I4;
        v.lVal = static_cast<LONG>(value.get<int64_t>());
    } else if (value.is_number()) {
        v.vt = VT_R8;
        v.dblVal = value.get<double>();
    } else if (value.is_boolean()) {
        v.vt = VT_BOOL;
        v.boolVal = value.get<bool>();
    } else if (value.is_string()) {
        v.vt = VT_BSTR;
        v.bstrVal = value.get<std::string>();
    } else if (value.is_null()) {
        v.vt = VT_NULL;
    } else {
        v.vt = VT_DISPATCH;
    }
    return v;
}

// The host is looked up again when the call runs, since the control may be gone by then. Invoke's
// result is not used.
void Dispatch(HWND host, const std::string& name, DISPPARAMS params) {
    Control* control = ControlOf(host);
    if (!control || !control->external)
        return;
    DISPID id = DISPID_UNKNOWN;
    if (control->external->GetIDsOfNames(name, &id) != S_OK) {
        Log("page called unknown external method " + name);
        return;
    }
    VARIANT result;
    control->external->Invoke(id, &params, &result);
}

// Accepts only the shape the injected stubs post: an object with a string "name" and an array
// "args". parse() without exceptions yields a discarded value for bad JSON, which is not an
// object, so it is refused too.
void ScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer host) {
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
    auto doc = nlohmann::json::parse(text ? text : "", nullptr, false);
    g_free(text);
    if (!doc.is_object() || !doc["name"].is_string() || !doc["args"].is_array()) {
        Log("malformed external call refused");
        return;
    }
    DISPPARAMS params;
    const auto& args = doc["args"];
    // DISPPARAMS holds arguments last first, so page args [1, "a"] become rgvarg {"a", 1}.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        params.rgvarg.push_back(VariantOf(*it));
    params.cArgs = static_cast<unsigned>(params.rgvarg.size());
    std::string name = doc["name"].get<std::string>();
    HWND hwnd = static_cast<HWND>(host);
    // The lambda captures copies of the host, name and arguments, so nothing refers to the parsed
    // document after this returns.
    detail::RunWhenNoPageWait(
        [hwnd, name, params = std::move(params)] { Dispatch(hwnd, name, params); });
}

// Injected at document start in the top frame only. The method names go in as a JSON array, each
// stub posts {name, args} as a JSON string, and external is frozen and made non-writable and
// non-configurable, so page script cannot swap it.
std::string ExternalScript(const std::vector<std::string>& methods) {
    return "(function () {\n"
           "  var names = " +
           Json(methods) + ", handler = window.webkit.messageHandlers." + kMessageHandler +
           ", external = {};\n"
           "  names.forEach(function (name) {\n"
           "    external[name] = function () {\n"
           "      handler.postMessage(JSON.stringify(\n"
           "          {name: name, args: Array.prototype.slice.call(arguments)}));\n"
           "    };\n"
           "  });\n"
           "  Object.freeze(external);\n"
           "  Object.defineProperty(window, 'external',\n"
           "      {value: external, writable: false, configurable: false, enumerable: true});\n"
           "})();\n";
}

// ---- navigation ----

bool IsPage(const Control& control, const std::string& uri) {
    // Ignores the fragment, so ".../MAIN.HTM#top" still counts as the page.
    return uri.substr(0, uri.find('#')) == control.pageUri;
}

// Frames of the page show documents of the program (the licence and notices); the main frame
// keeps the page, which LoadChanged sees to.
bool Allowed(const Control& control, const std::string& uri) {
    // Also lets through any address under the program module's prefix.
    return IsPage(control, uri) || uri.rfind(control.modulePrefix, 0) == 0;
}

// Response decisions return FALSE and take the default handling. Only navigation actions to
// allowed addresses are used. Anything else, new-window requests included, is ignored, and a
// clicked web link opens in the system's handler instead. TRUE tells WebKit the decision is made.
gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer host) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    Control* control = ControlOf(static_cast<HWND>(host));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (control && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        Allowed(*control, uri)) {
        control->lastAllowed = uri;
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_get_navigation_type(action) ==
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        IsWebAddress(uri)) {
        ShellExecuteA(static_cast<HWND>(host), "open", uri, "", "", SW_SHOWNORMAL);
        return TRUE;
    }
    Log("navigation refused: " + uri);
    return TRUE;
}

// Decisions do not tell frames apart, but only the main frame starts loads of its own, right
// after its decision: a start that follows the decision for another document than the page is
// stopped before that document replaces the page.
void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer host) {
    Control* control = ControlOf(static_cast<HWND>(host));
    // Acts only on a started load, and only when the last allowed navigation was not the page
    // itself.
    if (event != WEBKIT_LOAD_STARTED || !control || IsPage(*control, control->lastAllowed))
        return;
    Log("navigation refused: " + control->lastAllowed);
    webkit_web_view_stop_loading(view);
}

gboolean NoContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                       gpointer) {
    // TRUE marks the event handled, so no context menu appears.
    return TRUE;
}

void ViewClosed(WebKitWebView* view, gpointer) {
    BrowserAutomation automation = Automation();
    // Only closing the automation view ends the program through onClose.
    if (view == g_automationView && automation.onClose) {
        Log("automation closed the view");
        automation.onClose();
    }
}

void ViewDestroyed(GtkWidget*, gpointer host) {
    auto it = g_controls.find(static_cast<HWND>(host));
    if (it == g_controls.end())
        return;
    // Cleared so that a later control made under automation can become the automation view.
    if (it->second->view == g_automationView)
        g_automationView = nullptr;
    g_controls.erase(it);
}

// ---- host to page ----

struct Answer {
    // Shared by Evaluate and Evaluated. The callback gets a heap copy of the shared_ptr and frees
    // it, so the Answer lives until both sides are done, even if the wait times out first.
    bool done = false;
    bool ok = false;
    std::string json;
};

void Evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Answer>> answer(static_cast<std::shared_ptr<Answer>*>(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) {
        char* json = jsc_value_to_json(value, 0);
        (*answer)->json = json ? json : "null";
        (*answer)->ok = true;
        g_free(json);
        g_object_unref(value);
    } else {
        Log(std::string("page script failed: ") + (error ? error->message : "?"));
        g_clear_error(&error);
    }
    (*answer)->done = true;
}

// Window thread only. The view is referenced for the whole wait so it outlives a destroy during
// pumping. If no answer comes within kPageAnswerMs, ok stays false and the result is E_FAIL.
HRESULT Evaluate(HWND host, const std::string& script, std::string& json) {
    if (!detail::OnWindowThread())
        return RPC_E_WRONG_THREAD;
    Control* control = ControlOf(host);
    if (!control)
        return E_FAIL;
    auto answer = std::make_shared<Answer>();
    WebKitWebView* view = control->view;
    g_object_ref(view);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        Evaluated, new std::shared_ptr<Answer>(answer));
    {
        detail::PageWait wait;
        if (!detail::PumpUntil([&] { return answer->done; }, kPageAnswerMs))
            Log("page did not answer in time");
    }
    g_object_unref(view);
    if (!answer->ok)
        return E_FAIL;
    json = answer->json;
    return S_OK;
}

// Our one dispatcher of host-to-page calls: the calls go in as JSON, never as code, and each
// answers "ok", "missing" for the function or element it looked for, or "failed" when it threw.
constexpr const char* kPageCalls = "(function (calls) {\n"
                                   "  return calls.map(function (c) {\n"
                                   "    try {\n"
                                   "      if (c.element) {\n"
                                   "        var e = document.getElementById(c.name);\n"
                                   "        if (!e) return 'missing';\n"
                                   "        e.innerHTML = c.args[0];\n"
                                   "        return 'ok';\n"
                                   "      }\n"
                                   "      var f = window[c.name];\n"
                                   "      if (typeof f !== 'function') return 'missing';\n"
                                   "      f.apply(window, c.args);\n"
                                   "      return 'ok';\n"
                                   "    } catch (x) {\n"
                                   "      return 'failed';\n"
                                   "    }\n"
                                   "  });\n"
                                   "})(";

// A batch of one call, giving that call's result.
HRESULT CallOne(HWND host, PageCall call) {
    return CallPage(host, {std::move(call)}).front();
}

// ---- snapshot ----

struct Picture {
    bool done = false;
    cairo_surface_t* surface = nullptr;
};

// The surface is null when the snapshot fails, and done is set either way so the wait ends.
void Snapped(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Picture>> picture(static_cast<std::shared_ptr<Picture>*>(data));
    (*picture)->surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    (*picture)->done = true;
}

} // namespace

BOOL SetBrowserAutomation(const BrowserAutomation& automation) {
    std::lock_guard lock(g_automationMutex);
    // Refused once Context() has run, because the context already used the earlier settings.
    if (g_contextMade)
        return 0;
    g_automation = automation;
    return 1;
}

// The address is checked first, then the work runs on the host's window thread. error starts as an
// invalid window handle and becomes success only past the host checks, so a host without a usable
// widget, or a call whose lambda does not run, reports that error.
BOOL CreateBrowserControl(HWND host, const std::string& address, IDispatch* external,
                          const std::vector<std::string>& methods) {
    std::string module, page;
    if (!SplitResourceAddress(address, module, page)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD error = ERROR_INVALID_WINDOW_HANDLE;
    BOOL made = static_cast<BOOL>(detail::CallOnWindowThread(
        host,
        [&]() -> LRESULT {
            GtkWidget* area = detail::WidgetOf(host);
            // The host's widget must be an empty GtkBin with no control yet, so a second call for
            // the same host fails.
            if (!area || !GTK_IS_BIN(area) || gtk_bin_get_child(GTK_BIN(area)) || ControlOf(host))
                return 0;
            error = ERROR_SUCCESS;
            auto control = std::make_unique<Control>();
            control->host = host;
            control->external = external;
            control->modulePrefix = ModuleUriPrefix(module);
            control->pageUri = control->modulePrefix + EscapeUriPath(page);

            WebKitUserContentManager* content = webkit_user_content_manager_new();
            g_signal_connect(content,
                             (std::string("script-message-received::") + kMessageHandler).c_str(),
                             G_CALLBACK(ScriptMessage), host);
            webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
            WebKitUserScript* script = webkit_user_script_new(
                ExternalScript(methods).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content, script);
            webkit_user_script_unref(script);

            bool automation = Automation().allowed;
            auto* view = WEBKIT_WEB_VIEW(g_object_new(
                WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), "user-content-manager", content,
                "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
            // The view holds its own reference to the content manager, so the local one is dropped
            // here.
            g_object_unref(content);
            WebKitSettings* settings = webkit_web_view_get_settings(view);
            webkit_settings_set_hardware_acceleration_policy(
                settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
            control->view = view;
            g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), host);
            g_signal_connect(view, "load-changed", G_CALLBACK(LoadChanged), host);
            g_signal_connect(view, "context-menu", G_CALLBACK(NoContextMenu), nullptr);
            g_signal_connect(view, "close", G_CALLBACK(ViewClosed), nullptr);
            g_signal_connect(view, "destroy", G_CALLBACK(ViewDestroyed), host);
            // The first view made while automation is allowed becomes the one handed to a session.
            if (automation && !g_automationView)
                g_automationView = view;
            std::string uri = control->pageUri;
            // Registered before the load starts, because DecidePolicy and LoadChanged look the
            // control up by host, and DecidePolicy ignores navigations it cannot match to a
            // control.
            g_controls[host] = std::move(control);
            gtk_container_add(GTK_CONTAINER(area), GTK_WIDGET(view));
            gtk_widget_show(GTK_WIDGET(view));
            webkit_web_view_load_uri(view, uri.c_str());
            return 1;
        },
        0));
    SetLastError(error);
    return made;
}

HRESULT CallPageFunction(HWND host, const std::string& name, const std::vector<std::string>& args) {
    return CallOne(host, {false, name, args});
}

HRESULT SetElementInnerHTML(HWND host, const std::string& id, const std::string& html) {
    return CallOne(host, {true, id, {html}});
}

// The list is appended as the argument of the dispatcher script, closing its "(" call. Every
// result starts as the round trip's outcome. "missing" maps to DISP_E_UNKNOWNNAME for a function
// and E_FAIL for an element. Any other answer, including one absent from a short array, gives
// E_FAIL.
std::vector<HRESULT> CallPage(HWND host, const std::vector<PageCall>& calls) {
    nlohmann::json list = nlohmann::json::array();
    for (const PageCall& c : calls)
        list.push_back({{"element", c.element}, {"name", c.name}, {"args", c.args}});
    std::string json;
    HRESULT hr = Evaluate(host, kPageCalls + Json(list) + ")", json);
    std::vector<HRESULT> results(calls.size(), hr);
    if (hr != S_OK)
        return results;
    auto answers = nlohmann::json::parse(json, nullptr, false);
    for (size_t i = 0; i < calls.size(); ++i) {
        const nlohmann::json* answer =
            answers.is_array() && i < answers.size() ? &answers[i] : nullptr;
        if (answer && *answer == "ok")
            results[i] = S_OK;
        else if (answer && *answer == "missing")
            results[i] = calls[i].element ? E_FAIL : DISP_E_UNKNOWNNAME;
        else
            results[i] = E_FAIL;
    }
    return results;
}

HRESULT EvaluatePageScript(HWND host, const std::string& script, std::string& resultJson) {
    return Evaluate(host, script, resultJson);
}

// Runs on the host's window thread and is empty when there is no control or the view has no
// address.
std::string GetBrowserLocation(HWND host) {
    std::string location;
    detail::CallOnWindowThread(
        host,
        [&]() -> LRESULT {
            if (Control* control = ControlOf(host))
                if (const char* uri = webkit_web_view_get_uri(control->view))
                    location = uri;
            return 1;
        },
        0);
    return location;
}

// Gives 0 off the window thread, for a host without a control, or when the path converts to an
// empty string. It waits up to kPageAnswerMs like Evaluate, and the surface is freed after writing
// whether or not the write succeeded.
BOOL SaveBrowserSnapshot(HWND host, const std::string& pngPath) {
    std::string file = ToHostPath(pngPath);
    Control* control = detail::OnWindowThread() ? ControlOf(host) : nullptr;
    if (!control || file.empty())
        return 0;
    auto picture = std::make_shared<Picture>();
    webkit_web_view_get_snapshot(control->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, Snapped,
                                 new std::shared_ptr<Picture>(picture));
    {
        detail::PageWait wait;
        detail::PumpUntil([&] { return picture->done; }, kPageAnswerMs);
    }
    if (!picture->surface)
        return 0;
    bool written =
        cairo_surface_write_to_png(picture->surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(picture->surface);
    return written ? 1 : 0;
}

} // namespace win
