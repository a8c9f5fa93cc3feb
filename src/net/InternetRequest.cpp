/*
 * Wraps the three WinINet handles of one request. Prepare opens the session and splits the URL
 * into m_parts. Connect uses those parts to open the connection and the GET or POST request, and
 * sets the total deadline. Status and ContentLength read the response headers once the request has
 * been sent. Each step stores its handle at once, so the destructor closes whatever was opened
 * even when a later step fails.
 */
#include "net/InternetRequest.h"

#include "net/HttpTransfer.h"

#include <atomic>

namespace {

// Fresh from the server, kept out of any cache. The flags that would accept a bad certificate or
// a redirect from HTTPS down to HTTP are left out: peers are always verified.
constexpr win::DWORD kHttpFlags = win::INTERNET_FLAG_RELOAD | win::INTERNET_FLAG_EXISTING_CONNECT |
                                  win::INTERNET_FLAG_NO_CACHE_WRITE;
// Secure requests add only INTERNET_FLAG_SECURE to the same flags.
constexpr win::DWORD kHttpsFlags = kHttpFlags | win::INTERNET_FLAG_SECURE;
constexpr uintptr_t kSessionContext = 1;

// Read in each Connect, so SetDownloadDeadline applies only to requests opened after it.
std::atomic<win::DWORD> g_deadlineMs{kDownloadDeadlineMs};

} // namespace

InternetRequest::~InternetRequest() {
    // Closed child first: the request, then the connection, then the session. Handles never opened
    // stay null and are skipped.
    for (win::HINTERNET handle : {request, connection, session})
        if (handle)
            win::InternetCloseHandle(handle);
}

InternetRequest::Step InternetRequest::Prepare(const std::string& url, const char* agent,
                                               int& protocol) {
    session = win::InternetOpenA(agent, win::INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session)
        return NO_SESSION;
    // The session stays open on a bad URL, and the destructor closes it.
    if (!win::InternetCrackUrlA(url, &m_parts))
        return BAD_URL;
    if (protocol == PROTOCOL_FROM_URL)
        protocol = m_parts.nScheme == win::INTERNET_SCHEME_HTTPS ? PROTOCOL_HTTPS : PROTOCOL_HTTP;
    return OPENED;
}

InternetRequest::Step InternetRequest::Connect(int protocol, bool post) {
    // A bit test rather than an equality: protocol 2 gives the secure flags, protocol 1 the plain
    // ones.
    win::DWORD flags = protocol & PROTOCOL_HTTPS ? kHttpsFlags : kHttpFlags;
    connection = win::InternetConnectA(session, m_parts.hostName, m_parts.nPort, nullptr, nullptr,
                                       win::INTERNET_SERVICE_HTTP, flags, kSessionContext);
    if (!connection)
        return NO_CONNECTION;
    request = win::HttpOpenRequestA(connection, post ? "POST" : "GET", m_parts.urlPath, nullptr,
                                    nullptr, nullptr, flags, kSessionContext);
    if (!request)
        return NO_REQUEST;
    win::DWORD deadline = g_deadlineMs;
    win::InternetSetOptionA(request, win::INTERNET_OPTION_TOTAL_TIMEOUT, &deadline,
                            sizeof deadline);
    return OPENED;
}

bool InternetRequest::Status(int& status) const {
    win::DWORD value = 0, size = sizeof value;
    if (!win::HttpQueryInfoA(request, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER,
                             &value, &size, nullptr))
        return false;
    status = static_cast<int>(value);
    return true;
}

int64_t InternetRequest::ContentLength() const {
    win::ULONGLONG value = 0;
    win::DWORD size = sizeof value;
    // A missing header and a value above INT64_MAX both give -1.
    if (!win::HttpQueryInfoA(request,
                             win::HTTP_QUERY_CONTENT_LENGTH | win::HTTP_QUERY_FLAG_NUMBER64, &value,
                             &size, nullptr) ||
        value > static_cast<win::ULONGLONG>(INT64_MAX))
        return -1;
    return static_cast<int64_t>(value);
}

void SetDownloadDeadline(win::DWORD milliseconds) {
    g_deadlineMs = milliseconds;
}
