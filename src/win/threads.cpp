/*
 * Runs Windows-style threads on std::thread. Each thread and its handle share one ThreadObject,
 * into which the thread records first its id and then the start routine's result. CreateThread
 * blocks until the id is in, so it can report it, and waits and GetExitCodeThread read the same
 * object under its mutex.
 */
#include "win/threads.h"

#include "win/system.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace win {
namespace {

class ThreadObject : public KernelObject {
  public:
    // Waits for Finished only: m_finished is read and set under m_mutex, so a finish just before
    // the wait is still seen.
    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(m_mutex);
        return WaitUntilSignalled(m_changed, lock, milliseconds, [this] { return m_finished; });
    }

    void Started(DWORD id) {
        std::lock_guard lock(m_mutex);
        m_id = id;
        m_changed.notify_all();
    }

    void Finished(DWORD code) {
        std::lock_guard lock(m_mutex);
        m_exitCode = code;
        m_finished = true;
        m_changed.notify_all();
    }

    DWORD WaitForId() {
        std::unique_lock lock(m_mutex);
        // An id of 0 counts as not started yet, so this returns only after Started has stored the
        // thread's id.
        m_changed.wait(lock, [this] { return m_id != 0; });
        return m_id;
    }

    DWORD ExitCode() {
        std::lock_guard lock(m_mutex);
        // A routine that itself returns STILL_ACTIVE reads the same as one still running.
        return m_finished ? m_exitCode : STILL_ACTIVE;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    DWORD m_id = 0;
    bool m_finished = false;
    DWORD m_exitCode = STILL_ACTIVE;
};

} // namespace

HANDLE CreateThread(const void*, size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
    if (flags != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    try {
        // The running thread keeps its object, as a Windows thread outlives its closed handles.
        std::thread([object, start, parameter] {
            object->Started(GetCurrentThreadId());
            object->Finished(start(parameter));
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD id = object->WaitForId();
    if (threadId)
        *threadId = id;
    return NewHandle(std::move(object));
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto object = ObjectOf<ThreadObject>(thread);
    if (!object || !exitCode)
        return 0;
    *exitCode = object->ExitCode();
    return 1;
}

} // namespace win
