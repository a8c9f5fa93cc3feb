/*
 * Implements DownloadJob's two locks. m_callbackMutex orders progress calls, the worker's file
 * steps, attaching the request and Abandon. m_mutex carries status, result and the end from the
 * worker to the caller, and m_changed wakes the waiting caller. Abandon sets m_aborted under the
 * same lock that UnlessAborted checks, so no file step begins after the caller gives up.
 */
#include "net/DownloadJob.h"

#include <chrono>

int DownloadJob::Report(int phase, int total, double soFar, int userValue, void* context,
                        int flag) {
    std::lock_guard lock(m_callbackMutex);
    // After Abandon the callback is never called again, even if the caller's context still exists.
    if (m_abandoned)
        return 1;
    if (!progress || !progress->pfnCallback)
        return 0;
    // The answer is reduced to 0 or 1, and an abort stays set for every later UnlessAborted check.
    int answer = progress->pfnCallback(phase, total, soFar, userValue, context, flag) != 0;
    m_aborted = m_aborted || answer;
    return answer;
}

void DownloadJob::Abandon() {
    std::lock_guard lock(m_callbackMutex);
    m_abandoned = true;
    m_aborted = true;
    // Handle values are never reused, so the worker's own close of it later just fails.
    if (m_request)
        win::InternetCloseHandle(m_request);
    m_request = nullptr;
}

bool DownloadJob::UnlessAborted(const std::function<void()>& step) {
    std::lock_guard lock(m_callbackMutex);
    if (m_aborted)
        return false;
    step();
    return true;
}

bool DownloadJob::Attach(win::HINTERNET request) {
    std::lock_guard lock(m_callbackMutex);
    if (m_abandoned)
        return false;
    // Refusing after Abandon means a request opened too late is never stored where no cancel would
    // reach it; AttachedRequest reports this through Live.
    m_request = request;
    return true;
}

void DownloadJob::Detach() {
    std::lock_guard lock(m_callbackMutex);
    // After Detach, Abandon finds nothing to close while the worker closes its own handle.
    m_request = nullptr;
}

void DownloadJob::SetStatus(int status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void DownloadJob::Finish(int64_t result) {
    std::lock_guard lock(m_mutex);
    m_result = result;
    m_finished = true;
    // The caller is notified under m_mutex, so WaitFinished cannot miss the change to m_finished.
    m_changed.notify_all();
}

bool DownloadJob::WaitFinished(int milliseconds) {
    std::unique_lock lock(m_mutex);
    // True as soon as the worker has finished; false when the time runs out first.
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return m_finished; });
}

bool DownloadJob::Finished() {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

int64_t DownloadJob::Result() {
    std::lock_guard lock(m_mutex);
    return m_result;
}

int DownloadJob::Status() {
    std::lock_guard lock(m_mutex);
    return m_status;
}
