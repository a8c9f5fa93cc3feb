#include "win/window_thread.h"

#include <condition_variable>
#include <deque>
#include <gtk/gtk.h>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace win::detail {
namespace {

struct Call {
    HWND target = nullptr;
    std::function<LRESULT()> run;
    LRESULT ifGone = 0;
    LRESULT result = 0;
    bool claimed = false; // under g_callMutex; an idle of the window thread took it
    bool running = false; // under g_callMutex; a running call is never dropped
    bool done = false;    // under g_callMutex
};

// Calls waiting for the window thread. Lock: g_callMutex, held only to add, find or complete a
// call, never while one runs.
std::mutex g_callMutex;
std::condition_variable g_callDone;
std::vector<std::shared_ptr<Call>> g_waiting;

// Window thread only: page wait depth and the work held back meanwhile.
int g_pageWaitDepth = 0;
std::deque<std::function<void()>> g_heldBack;

void Complete(const std::shared_ptr<Call>& call, LRESULT result) {
    std::lock_guard lock(g_callMutex);
    if (call->done)
        return;
    call->result = result;
    call->done = true;
    std::erase(g_waiting, call);
    g_callDone.notify_all();
}

void Serve(const std::shared_ptr<Call>& call) {
    {
        std::lock_guard lock(g_callMutex);
        if (call->done)
            return;
        call->running = true;
    }
    bool gone = call->target && !IsWindow(call->target);
    Complete(call, gone ? call->ifGone : call->run());
}

// Each call attaches one idle, which takes the oldest call not yet taken. The call itself passes
// through g_waiting under our own lock, never as the idle's data: GLib's own locking is invisible
// to the thread checker.
gboolean ServeNext(gpointer) {
    std::shared_ptr<Call> next;
    {
        std::lock_guard lock(g_callMutex);
        for (auto& call : g_waiting)
            if (!call->claimed) {
                call->claimed = true;
                next = call;
                break;
            }
    }
    if (next)
        RunWhenNoPageWait([next] { Serve(next); });
    return G_SOURCE_REMOVE;
}

gboolean ReleaseHeldBack(gpointer) {
    // One at a time: a task may start a page wait of its own, which holds the rest again.
    while (g_pageWaitDepth == 0 && !g_heldBack.empty()) {
        auto task = std::move(g_heldBack.front());
        g_heldBack.pop_front();
        task();
    }
    return G_SOURCE_REMOVE;
}

gboolean TimeoutReached(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

} // namespace

bool OnWindowThread() {
    return ::syscall(SYS_gettid) == ::getpid();
}

bool EnsureGtk() {
    static bool ready = gtk_init_check(nullptr, nullptr);
    return ready;
}

LRESULT CallOnWindowThread(HWND target, std::function<LRESULT()> run, LRESULT ifGone) {
    if (OnWindowThread())
        return target && !IsWindow(target) ? ifGone : run();
    auto call = std::make_shared<Call>();
    call->target = target;
    call->run = std::move(run);
    call->ifGone = ifGone;
    {
        std::lock_guard lock(g_callMutex);
        if (target && !IsWindow(target))
            return ifGone;
        g_waiting.push_back(call);
    }
    // An idle source of its own, so a nested loop (a message box) serves it too. Never
    // g_main_context_invoke: it would run the call here when the window thread is not looping.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, ServeNext, nullptr, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    std::unique_lock lock(g_callMutex);
    g_callDone.wait(lock, [&] { return call->done; });
    return call->result;
}

void ReleaseCallsFor(HWND hwnd) {
    std::vector<std::shared_ptr<Call>> gone;
    {
        std::lock_guard lock(g_callMutex);
        for (auto& call : g_waiting)
            if (call->target == hwnd && !call->running)
                gone.push_back(call);
    }
    for (auto& call : gone)
        Complete(call, call->ifGone);
}

PageWait::PageWait() {
    ++g_pageWaitDepth;
}

PageWait::~PageWait() {
    if (--g_pageWaitDepth == 0 && !g_heldBack.empty())
        g_idle_add(ReleaseHeldBack, nullptr);
}

bool PageWaitActive() {
    return g_pageWaitDepth > 0;
}

void RunWhenNoPageWait(std::function<void()> task) {
    if (g_pageWaitDepth > 0 || !g_heldBack.empty()) {
        // Behind what is already held, so work keeps its order.
        g_heldBack.push_back(std::move(task));
        if (g_pageWaitDepth == 0)
            g_idle_add(ReleaseHeldBack, nullptr);
        return;
    }
    task();
}

bool PumpUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    bool expired = false;
    guint timer = g_timeout_add(timeoutMs, TimeoutReached, &expired);
    while (!done() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    if (!expired)
        g_source_remove(timer);
    return done();
}

} // namespace win::detail
