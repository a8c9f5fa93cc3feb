#pragma once
// One download, shared by the caller that waits for it and the worker that runs it: whichever of
// the two lets go last frees it, so a caller that gives up never pulls it from under the worker.
#include "net/DownloadProgress.h"
#include "win/types.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class DownloadJob {
  public:
    // Set by the caller before the worker starts; read-only afterwards. The job keeps its own
    // copies, as the caller's texts may be gone while the worker still runs.
    std::string url;
    std::string targetPath;
    std::optional<std::string> postBody;
    int protocol = 0;
    std::optional<DownloadProgress> progress;
    int acceptAnyStatus = 0;

    /// Calls the progress function (if any) under the callback lock; non-zero means "abort".
    /// Once the caller has given up, answers "abort" without calling it.
    int Report(int phase, int total, double soFar, int userValue, void* context, int flag);
    /// The caller gives up: later reports of the worker no longer reach its progress function.
    void Abandon();

    /// Worker side: the HTTP status as soon as it is known, then the result and the end.
    void SetStatus(int status);
    void Finish(int result);

    /// Caller side: waits up to `milliseconds` or until the worker has finished.
    bool WaitFinished(int milliseconds);
    bool Finished();
    int Result();
    int Status();

  private:
    // Owned by the worker, read by the caller: status, result, finished. `m_mutex` covers them
    // and `m_changed` signals the end; nobody does I/O under it.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_status = 0;
    int m_result = 0;
    bool m_finished = false;

    // Serialises the two threads' calls of the progress function and covers `m_abandoned`, which
    // only the caller sets.
    std::mutex m_callbackMutex;
    bool m_abandoned = false;
};

/// The transfer itself, run by the worker; results as downloadObjectFromUrlToFile except -999.
int g_downloadObjectFromUrlToFile(DownloadJob& job);

/// Starts the worker for `job`; it holds its own share of the job. False when no thread started.
bool StartDownloadWorker(std::shared_ptr<DownloadJob> job, win::DWORD& threadId);
