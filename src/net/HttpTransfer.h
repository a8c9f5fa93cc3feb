#pragma once
// The program's only HTTP client: a download into a file on a worker thread, the size a server
// announces for a URL, and whether the machine is online for the vendor server.
#include "net/DownloadProgress.h"
#include "win/types.h"

#include <cstdint>
#include <string>

inline constexpr const char* kDownloadUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; QelvariZODUrizavu)";
inline constexpr const char* kRemoteSizeUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; QelGo)";
/// A download ends when nothing arrives for this long.
inline constexpr win::DWORD kDownloadReceiveTimeoutMs = 20000;
/// Every request ends this long after it was sent, however steadily the server trickles: the
/// lists the program fetches are a few kilobytes.
inline constexpr win::DWORD kDownloadDeadlineMs = 60000;
/// No bound on the size of a body.
inline constexpr int64_t kNoSizeBound = -1;

/// Results of a download.
enum DownloadResult {
    DOWNLOAD_OK = 0,              ///< the body was saved (at least one byte)
    DOWNLOAD_FAIL = -1,           ///< sending failed, a status other than 200, nothing saved, ...
    DOWNLOAD_BAD_URL = -2,        ///< the URL is not a valid http or https URL
    DOWNLOAD_CANNOT_CONNECT = -3, ///< the connection or the request could not be opened
    DOWNLOAD_REQUEST_ERROR = -4,  ///< the request failed right after it was opened
    DOWNLOAD_ABANDONED = -999,    ///< aborted, and the worker did not end within the grace period
};

/// Protocol argument: 0 lets the URL's scheme decide.
enum DownloadProtocol { PROTOCOL_FROM_URL = 0, PROTOCOL_HTTP = 1, PROTOCOL_HTTPS = 2 };

/// Fetches `url` (a POST of `postBody` when given, else a GET) into the file `targetPath` on a
/// worker thread, while the calling thread reports to `progress` every 200 ms. After an abort the
/// worker gets 2000 ms to end before the caller gives up on it (DOWNLOAD_ABANDONED); from then on
/// the worker no longer calls `progress`, its request is cancelled and it writes nothing more.
/// A status other than 200 fails unless `acceptAnyStatus`; the status goes to `statusOut`. The
/// body is written to PartialDownloadPath(targetPath) and takes the target's name only when it
/// came whole, within `maxBytes`, without abort; otherwise nothing of it stays (a worker given up
/// on may leave its partial file) and the target is left as it was.
int downloadObjectFromUrlToFile(const std::string& url, const std::string& targetPath,
                                const char* postBody, int protocol,
                                const DownloadProgress* progress, int acceptAnyStatus,
                                int* statusOut, int64_t maxBytes = kNoSizeBound);

/// The Content-Length the server announces for `url` when it answers 200, without reading the
/// body; 0 in every other case. Asked on a worker, waited for and abortable through `progress`
/// as a download is.
int64_t GetRemoteFileSize(const std::string& url, int protocol,
                          const DownloadProgress* progress = nullptr);

/// Where a download to `targetPath` is written until it is complete.
std::string PartialDownloadPath(const std::string& targetPath);

/// The machine reports an Internet connection and the vendor server's address is known.
bool IsInternetAvailable();

/// Changes the receive bound of later downloads, so tests of a stalled server run in a second.
void SetDownloadReceiveTimeout(win::DWORD milliseconds);
/// Changes the deadline of later requests (kDownloadDeadlineMs), for tests of a trickling server.
void SetDownloadDeadline(win::DWORD milliseconds);

/// Download workers that have not ended yet, including those their caller gave up on.
int RunningDownloadWorkers();
