/*
 * Runs a transfer on a worker thread while the calling thread polls it, then moves a finished body
 * into place. RunTransferJob reports to the progress function every 200 ms. Once an answer asks
 * for an abort, it allows the worker 2000 ms to finish and then abandons the job.
 * downloadObjectFromUrlToFile and GetRemoteFileSize build a shared job holding copies of their
 * texts and progress record, so the worker's job stays valid after the caller returns.
 */
#include "net/DownloadJob.h"
#include "net/HttpTransfer.h"
#include "util/DebugTrace.h"
#include "win/files.h"

namespace {

constexpr int kWaitPollMs = 200;
constexpr long kAbortGraceMs = 2000;

// A complete body takes the target's name; anything else of it goes.
int PutInPlace(const std::string& targetPath, int result) {
    const std::string part = PartialDownloadPath(targetPath);
    if (result == DOWNLOAD_OK) {
        // The target is deleted first because MoveFileA fails when the destination already exists.
        win::DeleteFileA(targetPath);
        if (win::MoveFileA(part, targetPath))
            return DOWNLOAD_OK;
        DebugTrace("ERROR: cannot rename '%s' to '%s' (error %u)\n", part.c_str(),
                   targetPath.c_str(), win::GetLastError());
        // A failed rename turns an OK result into DOWNLOAD_FAIL, and the partial file is deleted
        // below.
        result = DOWNLOAD_FAIL;
    }
    win::DeleteFileA(part);
    return result;
}

} // namespace

int64_t RunTransferJob(const std::shared_ptr<DownloadJob>& job, int* statusOut) {
    if (statusOut)
        *statusOut = 0;
    win::DWORD threadId = 0;
    if (!StartDownloadWorker(job, threadId)) {
        DebugTrace("ERROR: downloadObjectFromUrlToFile: general exception caught\n");
        return DOWNLOAD_FAIL;
    }
    DebugTrace("Thread ID : %d : %s\n", static_cast<int>(threadId), job->url.c_str());

    // The user value and context are taken once from the job's own copy of the progress record.
    const int userValue = job->progress ? job->progress->nUserValue : 0;
    void* const context = job->progress ? job->progress->pContext : nullptr;
    bool abort = false;
    long graceSpent = 0;
    while (!job->Finished()) {
        // An abort answer is remembered; later answers cannot cancel it.
        if (job->Report(0, 0, 0.0, userValue, context, 1))
            abort = true;
        if (abort) {
            DebugTrace("INFO: grace waiting (%ld/%ld)\n", graceSpent, kAbortGraceMs);
            // The tick that sees the abort already counts 200 ms. After nine more waits of up to
            // 200 ms, the next tick reaches 2000 and the loop breaks.
            graceSpent += kWaitPollMs;
            if (graceSpent >= kAbortGraceMs)
                break;
        }
        DebugTrace("SleepEx(%d) in while, ID : %d,  dl->isFinished = %d\n", kWaitPollMs,
                   static_cast<int>(threadId), job->Finished() ? 1 : 0);
        // Wakes at once when the worker ends, so a quick transfer does not wait for the tick.
        job->WaitFinished(kWaitPollMs);
    }
    if (statusOut)
        *statusOut = job->Status();
    // Checked again, so a worker that finished just after the loop broke still counts as finished.
    if (job->Finished()) {
        DebugTrace("INFO: dl thread finished by itself\n");
        return job->Result();
    }
    // The worker stops at once: its request is cancelled and it touches its file no more.
    job->Abandon();
    DebugTrace("INFO: dl thread aborted remotely after cancel timeout exceeded (%ld ms)\n",
               kAbortGraceMs);
    return DOWNLOAD_ABANDONED;
}

int downloadObjectFromUrlToFile(const std::string& url, const std::string& targetPath,
                                const char* postBody, int protocol,
                                const DownloadProgress* progress, int acceptAnyStatus,
                                int* statusOut, int64_t maxBytes) {
    auto job = std::make_shared<DownloadJob>();
    job->url = url;
    job->targetPath = targetPath;
    if (postBody)
        job->postBody = postBody;
    job->protocol = protocol;
    if (progress)
        job->progress = *progress;
    job->acceptAnyStatus = acceptAnyStatus;
    job->maxBytes = maxBytes;
    // Narrows the worker's 64-bit result to the int codes this call returns.
    int result = static_cast<int>(RunTransferJob(job, statusOut));
    // A worker given up on may still hold its partial file; it writes nothing more to it.
    return result == DOWNLOAD_ABANDONED ? result : PutInPlace(targetPath, result);
}

int64_t GetRemoteFileSize(const std::string& url, int protocol, const DownloadProgress* progress) {
    auto job = std::make_shared<DownloadJob>();
    job->url = url;
    job->protocol = protocol;
    if (progress)
        job->progress = *progress;
    job->sizeOnly = true;
    int64_t size = RunTransferJob(job, nullptr);
    // Any result that is not positive, including a failure code, becomes 0.
    return size > 0 ? size : 0;
}

std::string PartialDownloadPath(const std::string& targetPath) {
    // Example: "fw.bin" gives "fw.bin.part".
    return targetPath + ".part";
}
