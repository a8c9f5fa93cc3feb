#include "net/DownloadJob.h"

#include <chrono>

int DownloadJob::Report(int phase, int total, double soFar, int userValue, void* context,
                        int flag) {
    std::lock_guard lock(m_callbackMutex);
    if (m_abandoned)
        return 1;
    if (!progress || !progress->pfnCallback)
        return 0;
    return progress->pfnCallback(phase, total, soFar, userValue, context, flag) != 0;
}

void DownloadJob::Abandon() {
    std::lock_guard lock(m_callbackMutex);
    m_abandoned = true;
}

void DownloadJob::SetStatus(int status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void DownloadJob::Finish(int result) {
    std::lock_guard lock(m_mutex);
    m_result = result;
    m_finished = true;
    m_changed.notify_all();
}

bool DownloadJob::WaitFinished(int milliseconds) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return m_finished; });
}

bool DownloadJob::Finished() {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

int DownloadJob::Result() {
    std::lock_guard lock(m_mutex);
    return m_result;
}

int DownloadJob::Status() {
    std::lock_guard lock(m_mutex);
    return m_status;
}
