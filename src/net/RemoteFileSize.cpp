/*
 * Asks a server for the length of a URL's body with a GET whose body is never read. It uses the
 * same InternetRequest steps as a download, with its own user agent. Every failure, from a bad URL
 * to a status other than 200, yields 0.
 */
#include "net/DownloadJob.h"
#include "net/HttpTransfer.h"
#include "net/InternetRequest.h"
#include "util/DebugTrace.h"

#include <algorithm>

int64_t QueryRemoteFileSize(DownloadJob& job) {
    InternetRequest http;
    int protocol = job.protocol;
    switch (http.Prepare(job.url, kRemoteSizeUserAgent, protocol)) {
    case InternetRequest::OPENED:
        break;
    case InternetRequest::BAD_URL:
        DebugTrace("update url couldn't be parsed. quitting.\n");
        return 0;
    default:
        DebugTrace("internet access exception: Cannot get context.\n");
        return 0;
    }
    switch (http.Connect(protocol, false)) {
    case InternetRequest::OPENED:
        break;
    case InternetRequest::NO_CONNECTION:
        DebugTrace("internet access exception: Cannot connect to host.\n");
        return 0;
    default:
        DebugTrace("internet access exception: Cannot open file.\n");
        return 0;
    }
    // When the AttachedRequest made from the job and this request is not live, nothing is sent.
    AttachedRequest attached(job, http.request);
    if (!attached.Live())
        return 0;
    DebugTrace("internet access: request opened\n");
    if (!win::HttpSendRequestA(http.request, nullptr, 0, nullptr, 0)) {
        DebugTrace("internet access exception: fetch failed\n");
        return 0;
    }
    DebugTrace("internet access: request sent\n");
    // The body is never read: closing the request drops it with the connection.
    int status = 0;
    if (!http.Status(status) || status != 200)
        return 0;
    // A missing Content-Length (-1) becomes 0, the same value a failure gives.
    return std::max<int64_t>(http.ContentLength(), 0);
}
