#include "net/DownloadJob.h"
#include "net/HttpTransfer.h"
#include "util/DebugTrace.h"

namespace {

constexpr int kWaitPollMs = 200;
constexpr long kAbortGraceMs = 2000;

} // namespace

int downloadObjectFromUrlToFile(const std::string& url, const std::string& targetPath,
                                const char* postBody, int protocol,
                                const DownloadProgress* progress, int acceptAnyStatus,
                                int* statusOut) {
    if (statusOut)
        *statusOut = 0;
    auto job = std::make_shared<DownloadJob>();
    job->url = url;
    job->targetPath = targetPath;
    if (postBody)
        job->postBody = postBody;
    job->protocol = protocol;
    if (progress)
        job->progress = *progress;
    job->acceptAnyStatus = acceptAnyStatus;

    win::DWORD threadId = 0;
    if (!StartDownloadWorker(job, threadId)) {
        DebugTrace("ERROR: downloadObjectFromUrlToFile: general exception caught\n");
        return DOWNLOAD_FAIL;
    }
    DebugTrace("Thread ID : %d : %s\n", static_cast<int>(threadId), url.c_str());

    const int userValue = progress ? progress->nUserValue : 0;
    void* const context = progress ? progress->pContext : nullptr;
    bool abort = false;
    long graceSpent = 0;
    while (!job->Finished()) {
        if (job->Report(0, 0, 0.0, userValue, context, 1))
            abort = true;
        if (abort) {
            DebugTrace("INFO: grace waiting (%ld/%ld)\n", graceSpent, kAbortGraceMs);
            graceSpent += kWaitPollMs;
            if (graceSpent >= kAbortGraceMs)
                break;
        }
        DebugTrace("SleepEx(%d) in while, ID : %d,  dl->isFinished = %d\n", kWaitPollMs,
                   static_cast<int>(threadId), job->Finished() ? 1 : 0);
        // Wakes at once when the worker ends, so a quick transfer does not wait for the tick.
        job->WaitFinished(kWaitPollMs);
    }
    if (job->Finished()) {
        DebugTrace("INFO: dl thread finished by itself\n");
        if (statusOut)
            *statusOut = job->Status();
        return job->Result();
    }
    job->Abandon();
    DebugTrace("INFO: dl thread aborted remotely after cancel timeout exceeded (%ld ms)\n",
               kAbortGraceMs);
    if (statusOut)
        *statusOut = job->Status();
    return DOWNLOAD_ABANDONED;
}
