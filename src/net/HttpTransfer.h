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
/// the worker no longer calls `progress` and stops at its next step. A status other than 200 fails
/// unless `acceptAnyStatus`; the status goes to `statusOut`. A partly written file is kept.
int downloadObjectFromUrlToFile(const std::string& url, const std::string& targetPath,
                                const char* postBody, int protocol,
                                const DownloadProgress* progress, int acceptAnyStatus,
                                int* statusOut);

/// The Content-Length the server announces for `url` when it answers 200, without reading the
/// body; 0 in every other case.
int64_t GetRemoteFileSize(const std::string& url, int protocol);

/// The machine reports an Internet connection and the vendor server's address is known.
bool IsInternetAvailable();

/// Changes the receive bound of later downloads, so tests of a stalled server run in a second.
void SetDownloadReceiveTimeout(win::DWORD milliseconds);

/// Download workers that have not ended yet, including those their caller gave up on.
int RunningDownloadWorkers();
