/*
 * Helpers run on the window thread. WindowThreadHelper's hidden window procedure calls a
 * std::function whose address arrives in lParam under a private message. Run sends that message
 * and waits, FlushPosted posts a marker and polls until it runs, and WaitFor repeats Run.
 * RunModalWithWorker starts the worker before the modal and keeps dispatching after it. The
 * message-box helpers find visible GTK message dialogs by title, and TestPageResources swaps the
 * program's resources for the test page's.
 */
#include "support/WindowTestSupport.h"

#include "app/ProgramModule.h"
#include "win/browser.h"
#include "win/dialogs.h"
#include "win/messages.h"
#include "win/modules.h"

#include <atomic>
#include <chrono>
#include <gtk/gtk.h>
#include <thread>

extern "C" GResource* qzu_test_page_resource(void);

namespace qzutest {
namespace {

// A message in the WM_USER range, handled only by HelperProc.
constexpr win::UINT kRunMessage = win::WM_USER + 900;

win::LRESULT HelperProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == kRunMessage) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 1;
    }
    return win::DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

TestPageResources::TestPageResources() {
    win::SetProgramResources(qzu_test_page_resource());
}

TestPageResources::~TestPageResources() {
    // Puts the program's own resources back on destruction.
    RegisterProgramResources();
}

WindowThreadHelper::WindowThreadHelper() {
    hwnd = win::CreateWindowExA(0, "helper", 0, 0, 0, 10, 10, nullptr, &HelperProc, nullptr);
}

WindowThreadHelper::~WindowThreadHelper() {
    win::DestroyWindow(hwnd);
}

void WindowThreadHelper::Run(const std::function<void()>& fn) const {
    win::SendMessageA(hwnd, kRunMessage, 0, reinterpret_cast<win::LPARAM>(&fn));
}

void WindowThreadHelper::FlushPosted() const {
    // mark lives on this stack, so the loop must not return before the window thread has called
    // it; since posted messages keep their order, its call also means every earlier post was
    // taken.
    std::atomic<bool> taken{false};
    std::function<void()> mark = [&] { taken = true; };
    win::PostMessageA(hwnd, kRunMessage, 0, reinterpret_cast<win::LPARAM>(&mark));
    while (!taken)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The deadline is tested only after a check, so check always runs at least once, even with seconds
// 0.
bool WindowThreadHelper::WaitFor(const std::function<bool()>& check, int seconds) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        bool holds = false;
        Run([&] { holds = check(); });
        if (holds)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int RunMessageLoop() {
    win::MSG msg;
    // GetMessage gives 0 on WM_QUIT and -1 on error, and both end the loop; after WM_QUIT, wParam
    // holds the exit code.
    while (win::GetMessageA(&msg, nullptr, 0, 0) > 0)
        win::DispatchMessageA(&msg);
    return static_cast<int>(msg.wParam);
}

namespace {
GtkWidget* OpenMessageBox(const std::string& caption) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    // Stops at the first visible message dialog whose title equals the caption; the list is freed
    // but not the windows in it.
    for (GList* w = windows; w && !found; w = w->next) {
        if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data)))
            continue;
        const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
        if (title && caption == title)
            found = GTK_WIDGET(w->data);
    }
    g_list_free(windows);
    return found;
}
} // namespace

bool MessageBoxOpen(const std::string& caption) {
    return OpenMessageBox(caption) != nullptr;
}

bool AnswerMessageBox(const std::string& caption, int id) {
    GtkWidget* box = OpenMessageBox(caption);
    if (!box)
        return false;
    // Any id other than IDYES, IDNO or IDCANCEL, IDOK included, becomes GTK_RESPONSE_OK.
    gint response = id == win::IDYES      ? GTK_RESPONSE_YES
                    : id == win::IDNO     ? GTK_RESPONSE_NO
                    : id == win::IDCANCEL ? GTK_RESPONSE_CANCEL
                                          : GTK_RESPONSE_OK;
    gtk_dialog_response(GTK_DIALOG(box), response);
    return true;
}

int RunModalWithWorker(const WindowThreadHelper& helper, const std::function<int()>& modal,
                       const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        work();
        finished = true;
        // The empty message wakes a waiting GetMessage so the loop below sees finished.
        win::PostMessageA(helper.hwnd, win::WM_NULL, 0, 0);
    });
    int result = modal();
    win::MSG msg;
    // If the modal returns before the worker is done, this thread keeps dispatching so the
    // worker's Run calls are still served; only a GetMessage error (-1) stops it early.
    while (!finished && win::GetMessageA(&msg, nullptr, 0, 0) >= 0)
        win::DispatchMessageA(&msg);
    worker.join();
    return result;
}

std::string PageValue(win::HWND host, const std::string& script) {
    std::string json;
    // Any result other than S_OK gives "", so a failed script and an empty value look the same.
    return win::EvaluatePageScript(host, script, json) == win::S_OK ? json : "";
}

} // namespace qzutest
