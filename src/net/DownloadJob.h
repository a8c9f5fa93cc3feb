#pragma once
// One transfer, shared by the caller that waits for it and the worker that runs it: whichever of
// the two lets go last frees it, so a caller that gives up never pulls it from under the worker.
#include "net/DownloadProgress.h"
#include "win/internet.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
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
    int64_t maxBytes = -1; ///< the largest body taken; -1: no bound
    bool sizeOnly = false; ///< only ask for the size the server announces; no body, no file

    /// Calls the progress function (if any) under the callback lock; non-zero means "abort", and
    /// from then on the transfer counts as aborted. Once the caller has given up, answers "abort"
    /// without calling it.
    int Report(int phase, int total, double soFar, int userValue, void* context, int flag);
    /// The caller gives up: the transfer counts as aborted, later reports no longer reach its
    /// progress function, and the request under way (if any) is cancelled.
    void Abandon();
    /// Worker: runs `step` (a step on the job's file) under the callback lock unless the transfer
    /// was aborted; false when it was. So once an abort is known, the worker writes nothing more.
    bool UnlessAborted(const std::function<void()>& step);

    /// Worker: the request under way, which Abandon cancels; false (nothing attached) when the
    /// caller has already given up.
    bool Attach(win::HINTERNET request);
    /// Worker: the request is about to be closed.
    void Detach();

    /// Worker side: the HTTP status as soon as it is known, then the result and the end.
    void SetStatus(int status);
    void Finish(int64_t result);

    /// Caller side: waits up to `milliseconds` or until the worker has finished.
    bool WaitFinished(int milliseconds);
    bool Finished();
    int64_t Result();
    int Status();

  private:
    // Owned by the worker, read by the caller: status, result, finished. `m_mutex` covers them
    // and `m_changed` signals the end; nobody does I/O under it.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_status = 0;
    int64_t m_result = 0;
    bool m_finished = false;

    // Serialises the two threads' calls of the progress function and the worker's file steps
    // with the caller's giving up; covers the three below.
    std::mutex m_callbackMutex;
    bool m_aborted = false;
    bool m_abandoned = false;
    win::HINTERNET m_request = nullptr;
};

/// The worker's request attached to its job for as long as this lives.
class AttachedRequest {
  public:
    AttachedRequest(DownloadJob& job, win::HINTERNET request)
        : m_job(job), m_live(job.Attach(request)) {}
    ~AttachedRequest() { m_job.Detach(); }
    AttachedRequest(const AttachedRequest&) = delete;
    AttachedRequest& operator=(const AttachedRequest&) = delete;
    /// False when the caller had given up before: the worker stops here.
    bool Live() const { return m_live; }

  private:
    DownloadJob& m_job;
    bool m_live;
};

/// The transfer itself, run by the worker; results as downloadObjectFromUrlToFile except -999.
/// The body is left in PartialDownloadPath(targetPath); the waiting caller puts it in place.
int g_downloadObjectFromUrlToFile(DownloadJob& job);
/// The size query, run by the worker: the announced length for a 200, else 0.
int64_t QueryRemoteFileSize(DownloadJob& job);

/// Starts the worker for `job`; it holds its own share of the job. False when no thread started.
bool StartDownloadWorker(std::shared_ptr<DownloadJob> job, win::DWORD& threadId);

/// Runs `job` on a worker while the calling thread reports to its progress function every
/// 200 ms; after an abort the worker gets 2000 ms before the caller gives up on it. The worker's
/// result, or DOWNLOAD_ABANDONED; the HTTP status goes to `statusOut` (when given).
int64_t RunTransferJob(const std::shared_ptr<DownloadJob>& job, int* statusOut);
