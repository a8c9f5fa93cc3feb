/*
 * Runs one HTTP download on its own thread. StartDownloadWorker hands a heap-held shared_ptr to
 * the thread entry, which runs either QueryRemoteFileSize or g_downloadObjectFromUrlToFile and
 * passes the result to the job's Finish. Transfer opens the request through InternetRequest, sets
 * the receive timeout, sends a GET or POST and checks the status. It then lets saveHTTPFile copy
 * the body to the partial file in 16 KiB blocks, reporting progress and checking for an abort
 * after each block. The receive timeout and the count of running workers are process-wide atomics
 * shared by every worker.
 */
#include "net/DownloadJob.h"
#include "net/HttpTransfer.h"
#include "net/InternetRequest.h"
#include "util/DebugTrace.h"
#include "win/files.h"
#include "win/threads.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <vector>

namespace {

// Bytes asked of each InternetReadFile call; the size bound check and the progress report each
// happen once per block of at most this size.
constexpr win::DWORD kReadBlock = 16384;
constexpr const char* kFormHeader = "Content-Type: application/x-www-form-urlencoded";
constexpr size_t kErrorTextMax = 255;

// Read once per transfer, so SetDownloadReceiveTimeout affects only requests opened after it.
std::atomic<win::DWORD> g_receiveTimeoutMs{kDownloadReceiveTimeoutMs};
// Raised before a worker thread is created, and lowered either by the thread as its last step or
// by StartDownloadWorker when creation fails.
std::atomic<int> g_runningWorkers{0};

// The total handed to the progress function, which takes an int.
int ProgressTotal(int64_t contentLength) {
    // Clamps so a large length does not wrap: 5,000,000,000 gives 2,147,483,647, while a missing
    // length (-1) passes through as -1.
    return static_cast<int>(std::min<int64_t>(contentLength, INT_MAX));
}

bool Larger(const DownloadJob& job, int64_t bytes) {
    // A negative maxBytes means no bound. The test is strict, so a body of exactly maxBytes
    // passes. An unknown length of -1 also passes here and is checked again as bytes arrive.
    if (job.maxBytes < 0 || bytes <= job.maxBytes)
        return false;
    DebugTrace("ERROR: '%s' is larger than %lld bytes\n", job.url.c_str(),
               static_cast<long long>(job.maxBytes));
    return true;
}

// Copies the response body to the job's partial file: the bytes saved, 0 when aborted (or
// nothing came), -1 when the file cannot be made, the body breaks off or passes the bound.
long long saveHTTPFile(DownloadJob& job, const InternetRequest& http) {
    // A true answer from Report is taken as an abort; this first call comes before the file
    // exists, so nothing is left behind.
    if (job.Report(1, 1, 0.0, 1, nullptr, 1)) {
        DebugTrace("INFO : user requests abort before download start.\n");
        return 0;
    }
    int64_t length = http.ContentLength();
    int total = ProgressTotal(length);
    DebugTrace("start: saveHTTPFile to '%s' (%d bytes)\n", job.targetPath.c_str(), total);
    // Fails early when the announced length already exceeds the bound, before any file is created.
    if (Larger(job, length))
        return -1;
    const std::string part = PartialDownloadPath(job.targetPath);
    win::FILE* file = nullptr;
    // A false result from UnlessAborted counts as an abort, and the file may then not have been
    // opened; that is why a null file is only an error when no abort happened.
    bool aborted = !job.UnlessAborted([&] { file = win::fopen(part, "wb"); });
    if (!aborted && !file)
        return -1;
    const DownloadProgress none;
    // A job without progress reads its report fields from a default-constructed DownloadProgress,
    // so the reports below need no null check.
    const DownloadProgress& p = job.progress ? *job.progress : none;
    std::vector<char> block(kReadBlock);
    long long saved = 0;
    bool failed = false;
    while (!aborted && !failed) {
        win::DWORD got = 0;
        // A failed read marks the body as broken rather than aborted, so the result is -1.
        if (!win::InternetReadFile(http.request, block.data(), kReadBlock, &got)) {
            DebugTrace("ERROR: exception while downloading from http[/s]\n");
            failed = true;
            break;
        }
        // A successful read of zero bytes marks the end of the body.
        if (got == 0)
            break;
        // Checked before writing, so the file never holds more than the bound. With maxBytes 20000
        // and 16384 bytes saved, a second block of 16384 makes 32768 and fails without being
        // written.
        if (Larger(job, saved + got)) {
            failed = true;
            break;
        }
        // Flushed at once: nothing of the block is left to reach the file after an abort.
        bool written = false;
        if (!job.UnlessAborted([&] {
                written = win::fwrite(block.data(), 1, got, file) == got && win::fflush(file) == 0;
            })) {
            aborted = true;
            break;
        }
        if (!written) {
            DebugTrace("ERROR: cannot write '%s'\n", part.c_str());
            failed = true;
            break;
        }
        saved += got;
        // Reported after each block with the job's own user value, context and flag; a true answer
        // ends the loop as an abort.
        if (job.Report(1, total, static_cast<double>(saved), p.nUserValue, p.pContext,
                       p.nProgressFlag))
            aborted = true;
    }
    if (file)
        win::fclose(file);
    // A failure wins over an abort; the file has already been closed in both cases.
    if (failed)
        return -1;
    // One last report with flag 1 after the whole body; a true answer still turns the finished
    // download into an abort.
    if (!aborted && job.Report(1, total, static_cast<double>(saved), p.nUserValue, p.pContext, 1))
        aborted = true;
    if (aborted) {
        DebugTrace("INFO :aborted by user: saveHTTPFile to '%s': %lld bytesSaved\n",
                   job.targetPath.c_str(), saved);
        return 0;
    }
    DebugTrace("DONE : saveHTTPFile to '%s': %lld bytesSaved\n", job.targetPath.c_str(), saved);
    // An empty body returns 0 here, which Transfer treats as a failure.
    return saved;
}

bool SendRequest(DownloadJob& job, const InternetRequest& http) {
    // A POST sends the form header, and the length ~0 tells WinINet that the header string is
    // zero-terminated. The body size is cast to DWORD.
    if (job.postBody)
        return win::HttpSendRequestA(http.request, kFormHeader, ~win::DWORD{0},
                                     job.postBody->data(),
                                     static_cast<win::DWORD>(job.postBody->size()));
    return win::HttpSendRequestA(http.request, nullptr, 0, nullptr, 0);
}

int Transfer(DownloadJob& job) {
    // Its destructor closes the request, the connection and the session on every return below.
    InternetRequest http;
    int protocol = job.protocol;
    // Prepare may replace protocol 0 with the one given by the URL's scheme, and Connect uses the
    // resolved value.
    switch (http.Prepare(job.url, kDownloadUserAgent, protocol)) {
    case InternetRequest::OPENED:
        break;
    case InternetRequest::BAD_URL:
        DebugTrace("update url couldn't be parsed. quitting update");
        return DOWNLOAD_BAD_URL;
    default:
        DebugTrace("ERROR: downloadObjectFromUrlToFile: general exception caught\n");
        return DOWNLOAD_FAIL;
    }
    DebugTrace("internet access: openning connection\n");
    if (http.Connect(protocol, job.postBody.has_value()) != InternetRequest::OPENED) {
        DebugTrace("internet access exception: Cannot connect to host.\n");
        return DOWNLOAD_CANNOT_CONNECT;
    }
    // When the AttachedRequest made from the job and this request is not live, nothing is sent and
    // the result is DOWNLOAD_FAIL.
    AttachedRequest attached(job, http.request);
    if (!attached.Live())
        return DOWNLOAD_FAIL;
    win::DWORD timeout = g_receiveTimeoutMs;
    win::InternetSetOptionA(http.request, win::INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, &timeout,
                            sizeof timeout);
    // The first question to the new request: the bound in force.
    win::DWORD inForce = 0, size = sizeof inForce;
    bool answered = win::InternetQueryOptionA(
        http.request, win::INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, &inForce, &size);
    DebugTrace("HTTP timeout is from default: %d", static_cast<int>(answered ? inForce : timeout));
    // A failed query ends the transfer with DOWNLOAD_REQUEST_ERROR before anything is sent; the
    // trace above then shows the timeout that was set.
    if (!answered) {
        DebugTrace("internet access exception: Cannot open file.\n");
        return DOWNLOAD_REQUEST_ERROR;
    }
    DebugTrace("internet access: request opened\n");
    if (!SendRequest(job, http)) {
        win::DWORD error = win::GetLastError();
        // The error text is cut to 255 characters for the trace.
        std::string text = win::InternetErrorText(error).substr(0, kErrorTextMax);
        DebugTrace("internet access exception: fetch failed (0x%x : %s)\n", error, text.c_str());
        DebugTrace("return DOWNLOAD_FAIL\n");
        return DOWNLOAD_FAIL;
    }
    DebugTrace("internet access: request sent\n");
    int status = 0;
    // The status is stored on the job before it is judged. When no status can be read, the body is
    // saved anyway.
    if (http.Status(status)) {
        DebugTrace("INFO : http status: %d, content-length: %lld\n", status,
                   static_cast<long long>(http.ContentLength()));
        job.SetStatus(status);
        if (status != 200) {
            if (!job.acceptAnyStatus)
                return DOWNLOAD_FAIL;
            DebugTrace("INFO : continuing regardless of fault status code\n");
        }
    } else {
        DebugTrace("********* http status: <unavailable>\n");
    }
    DebugTrace("progress: (starting save: '%s')\n", job.url.c_str());
    // Only a save of at least one byte counts as DOWNLOAD_OK; both -1 and 0 give DOWNLOAD_FAIL.
    return saveHTTPFile(job, http) > 0 ? DOWNLOAD_OK : DOWNLOAD_FAIL;
}

win::DWORD thread_downloadObjectFromUrlToFile(void* parameter) {
    // Takes over the heap-held shared_ptr that StartDownloadWorker allocated, so it is deleted
    // when the thread returns.
    std::unique_ptr<std::shared_ptr<DownloadJob>> share(
        static_cast<std::shared_ptr<DownloadJob>*>(parameter));
    DownloadJob& job = **share;
    // A size-only job asks for the announced length instead of downloading; either result goes to
    // Finish.
    job.Finish(job.sizeOnly ? QueryRemoteFileSize(job) : g_downloadObjectFromUrlToFile(job));
    DebugTrace("end thread_downloadObjectFromUrlToFile()\n");
    // The worker's reference is dropped before the count falls, so once RunningDownloadWorkers
    // reads 0 no worker still holds its share of a job.
    share.reset();
    --g_runningWorkers;
    return 0;
}

} // namespace

int g_downloadObjectFromUrlToFile(DownloadJob& job) {
    // Cleared first, so a transfer that never reads a status leaves 0.
    job.SetStatus(0);
    DebugTrace("g_downloadObjectFromUrlToFile(%s, %s...)\r\n", job.url.c_str(),
               job.targetPath.c_str());
    try {
        return Transfer(job); // closes the request, the connection and the session on its way out
    } catch (...) {
        DebugTrace("ERROR: downloadObjectFromUrlToFile: general exception caught\n");
        return DOWNLOAD_FAIL;
    }
}

bool StartDownloadWorker(std::shared_ptr<DownloadJob> job, win::DWORD& threadId) {
    auto share = std::make_unique<std::shared_ptr<DownloadJob>>(std::move(job));
    // Counted before the thread exists, so the worker's own decrement can never come before this
    // increment.
    ++g_runningWorkers;
    win::HANDLE thread = win::CreateThread(nullptr, 0, thread_downloadObjectFromUrlToFile,
                                           share.get(), 0, &threadId);
    if (!thread) {
        --g_runningWorkers;
        return false;
    }
    share.release(); // the worker owns its share now
    // Only the handle is closed; the thread keeps running and delivers its result through the job.
    win::CloseHandle(thread);
    return true;
}

void SetDownloadReceiveTimeout(win::DWORD milliseconds) {
    g_receiveTimeoutMs = milliseconds;
}

int RunningDownloadWorkers() {
    return g_runningWorkers;
}
