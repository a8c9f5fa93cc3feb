/*
 * Implements the Internet client calls on the shared handle table. InternetOpenA makes a Session,
 * InternetConnectA a Connection that holds it, and HttpOpenRequestA a Request that holds the
 * connection, each entered with NewHandle. Every call looks its handle up through
 * InternetObjectOf, so a dead handle and a handle of the wrong kind fail with different errors. A
 * request must go through HttpSendRequestA before HttpQueryInfoA answers; its InternetTransfer
 * does the exchange and keeps the response for querying and reading. The request's option fields
 * are read at each send and read, so they bound the call under way. InternetCrackUrlA parses URLs
 * on its own, without handles.
 */
#include "win/internet.h"

#include "win/handles.h"
#include "win/internet_transfer.h"
#include "win/machine/machine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <strings.h>

namespace win {
namespace {

// Common base, so that InternetObjectOf can refuse thread and other kernel handles before it
// checks the exact kind.
class InternetObject : public KernelObject {};

// Its agent becomes the User-Agent of every request sent through its connections.
class Session : public InternetObject {
  public:
    std::string agent;
};

// Holds its session by shared pointer, so closing the session handle first leaves the session
// alive for this connection and its requests.
class Connection : public InternetObject {
  public:
    std::shared_ptr<Session> session;
    std::string server;
    INTERNET_PORT port = 0;
};

// Holds its connection alive the same way; `transfer` carries the exchange from send through the
// last body read.
class Request : public InternetObject {
  public:
    std::shared_ptr<Connection> connection;
    bool post = false;
    std::string object;
    bool secure = false;
    // Passed to both Send and Read, so a change between the two applies to the reads.
    DWORD receiveTimeoutMs = kDefaultReceiveTimeoutMs;
    // Passed only to Send; 0 sets no bound.
    DWORD totalTimeoutMs = 0;
    InternetTransfer transfer;

    // The request's DWORD option `option`; null for one it does not have.
    DWORD* Option(DWORD option) {
        // Set and query both go through this switch, so an option added here becomes readable and
        // writable at once.
        switch (option) {
        case INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT:
            return &receiveTimeoutMs;
        case INTERNET_OPTION_TOTAL_TIMEOUT:
            return &totalTimeoutMs;
        default:
            return nullptr;
        }
    }
};

// Two steps give two errors. A handle that is unknown or not an Internet object yields
// ERROR_INVALID_HANDLE from ObjectOf; an Internet object of another kind, such as a session handle
// given to HttpSendRequestA, yields ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
template <class T> std::shared_ptr<T> InternetObjectOf(HINTERNET handle) {
    auto object = ObjectOf<InternetObject>(handle);
    if (!object)
        return nullptr;
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed)
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return typed;
}

// Returns false, which becomes FALSE in the BOOL callers, so they can return it directly.
bool Fail(DWORD code) {
    SetLastError(code);
    return false;
}

bool IsHostChar(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_';
}

// "[v6]" or a name of host characters; the port after it is read by the caller.
bool ReadHost(const std::string& authority, std::string& host, std::string& rest) {
    size_t end = 0;
    // Bracketed form: ']' must sit at index 3 or later, so at least two characters lie inside, and
    // end then moves past it. For "[::1]:8080", end is 4, then 5, giving host "[::1]" and rest
    // ":8080".
    if (authority.starts_with('[')) {
        end = authority.find(']');
        if (end == std::string::npos || end < 3)
            return false;
        ++end;
        if (!std::all_of(authority.begin() + 1, authority.begin() + end - 1,
                         [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
            return false;
    } else {
        // Plain name: stops at the first non-host character. "example.com:81" gives host
        // "example.com" and rest ":81"; an empty authority or ":80" gives end 0 and fails.
        end = std::find_if_not(authority.begin(), authority.end(), IsHostChar) - authority.begin();
        if (end == 0)
            return false;
    }
    host = authority.substr(0, end);
    rest = authority.substr(end);
    return true;
}

// Empty rest keeps the scheme's default. Otherwise it needs ':' followed only by digits that
// from_chars takes whole, from 1 to 65535. ":", ":0", ":65536" and ":80x" all fail; ":080" gives
// 80.
bool ReadPort(const std::string& rest, INTERNET_PORT defaultPort, INTERNET_PORT& port) {
    port = defaultPort;
    if (rest.empty())
        return true;
    if (rest[0] != ':' || rest.size() == 1)
        return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), value);
    if (ec != std::errc() || end != rest.data() + rest.size() || value == 0 || value > 65535)
        return false;
    port = static_cast<INTERNET_PORT>(value);
    return true;
}

} // namespace

// The reserved argument is ignored and `flags` may be null.
BOOL InternetGetConnectedState(DWORD* flags, DWORD) {
    bool online = machine::Current()->profile.internet;
    if (flags)
        *flags = online ? INTERNET_CONNECTION_LAN : 0;
    return online;
}

BOOL InternetCrackUrlA(const std::string& url, URL_COMPONENTSA* parts) {
    if (!parts)
        return Fail(ERROR_INVALID_PARAMETER);
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return Fail(ERROR_INTERNET_INVALID_URL);
    std::string scheme = url.substr(0, schemeEnd);
    bool secure = ::strcasecmp(scheme.c_str(), "https") == 0;
    if (!secure && ::strcasecmp(scheme.c_str(), "http") != 0)
        return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    // Spaces and control characters anywhere, the fragment included, reject the URL.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; }))
        return Fail(ERROR_INTERNET_INVALID_URL);
    size_t authorityStart = schemeEnd + 3;
    size_t pathStart = std::min(url.find_first_of("/?#", authorityStart), url.size());
    std::string authority = url.substr(authorityStart, pathStart - authorityStart);
    std::string host, rest;
    INTERNET_PORT port = 0;
    // Any '@' in the authority is refused, since user names are not supported.
    if (authority.find('@') != std::string::npos || !ReadHost(authority, host, rest) ||
        !ReadPort(rest, secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT, port))
        return Fail(ERROR_INTERNET_INVALID_URL);
    // With no '#', find gives npos and substr takes the rest.
    std::string path = url.substr(pathStart, url.find('#', pathStart) - pathStart);
    if (!path.starts_with('/'))
        path.insert(0, "/");
    parts->nScheme = secure ? INTERNET_SCHEME_HTTPS : INTERNET_SCHEME_HTTP;
    parts->hostName = host;
    parts->nPort = port;
    parts->urlPath = path;
    return 1;
}

HINTERNET InternetOpenA(const std::string& agent, DWORD accessType, const char* proxy,
                        const char* proxyBypass, DWORD flags) {
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG || proxy || proxyBypass || flags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto session = std::make_shared<Session>();
    session->agent = agent;
    return NewHandle(session);
}

HINTERNET InternetConnectA(HINTERNET sessionHandle, const std::string& serverName,
                           INTERNET_PORT port, const char* userName, const char* password,
                           DWORD service, DWORD, uintptr_t) {
    // The handle is checked first, so a bad session handle reports its handle error before any
    // argument is looked at.
    auto session = InternetObjectOf<Session>(sessionHandle);
    if (!session)
        return nullptr;
    if (serverName.empty() || port == 0 || userName || password ||
        service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>();
    connection->session = session;
    connection->server = serverName;
    connection->port = port;
    return NewHandle(connection);
}

HINTERNET HttpOpenRequestA(HINTERNET connectionHandle, const char* verb,
                           const std::string& objectName, const char* version, const char* referrer,
                           const char* const* acceptTypes, DWORD flags, uintptr_t) {
    auto connection = InternetObjectOf<Connection>(connectionHandle);
    if (!connection)
        return nullptr;
    // Case-sensitive: "get" matches neither and is refused; a null verb counts as GET.
    bool post = verb && std::strcmp(verb, "POST") == 0;
    bool get = !verb || std::strcmp(verb, "GET") == 0;
    if ((!post && !get) || (version && std::strcmp(version, "HTTP/1.1") != 0) || referrer ||
        acceptTypes || !objectName.starts_with('/')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto request = std::make_shared<Request>();
    request->connection = connection;
    request->post = post;
    request->object = objectName;
    // Only this flag is used; the scheme follows it, not the port, so port 443 without the flag is
    // sent as plain http.
    request->secure = (flags & INTERNET_FLAG_SECURE) != 0;
    return NewHandle(request);
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, const void* buffer, DWORD length) {
    auto request = InternetObjectOf<Request>(handle);
    if (!request)
        return 0;
    DWORD* value = request->Option(option);
    if (!value)
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    // The option is checked before the buffer, so an unknown option reports
    // ERROR_INTERNET_INVALID_OPTION even with a null buffer. The length must be exactly 4.
    if (!buffer || length != sizeof(DWORD))
        return Fail(ERROR_INVALID_PARAMETER);
    std::memcpy(value, buffer, sizeof(DWORD));
    return 1;
}

BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD* length) {
    auto request = InternetObjectOf<Request>(handle);
    if (!request)
        return 0;
    const DWORD* value = request->Option(option);
    if (!value)
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    if (!length)
        return Fail(ERROR_INVALID_PARAMETER);
    // Reports the needed size, 4, so a caller can probe with a null buffer and then retry.
    if (!buffer || *length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, value, sizeof(DWORD));
    *length = sizeof(DWORD);
    return 1;
}

BOOL HttpSendRequestA(HINTERNET handle, const char* headers, DWORD headersLength,
                      const void* optional, DWORD optionalLength) {
    auto request = InternetObjectOf<Request>(handle);
    if (!request)
        return 0;
    const Connection& connection = *request->connection;
    TransferRequest t;
    t.secure = request->secure;
    t.url = std::string(t.secure ? "https://" : "http://") + connection.server + ":" +
            std::to_string(connection.port) + request->object;
    t.userAgent = connection.session->agent;
    t.post = request->post;
    if (headers) {
        // A length of ~0 means up to the terminating zero. Lines split on CR LF, and empty ones
        // are skipped: "A: 1\r\n\r\nB: 2" gives "A: 1" and "B: 2", and a last line without CR LF
        // is kept.
        std::string all(headers, headersLength == ~DWORD{0} ? std::strlen(headers) : headersLength);
        for (size_t start = 0; start < all.size();) {
            size_t end = std::min(all.find("\r\n", start), all.size());
            if (end > start)
                t.headers.push_back(all.substr(start, end - start));
            start = end + 2;
        }
    }
    if (optional)
        t.body.assign(static_cast<const char*>(optional), optionalLength);
    // Send returns 0 on success or the Internet error to report.
    if (DWORD error = request->transfer.Send(t, request->receiveTimeoutMs, request->totalTimeoutMs))
        return Fail(error);
    return 1;
}

BOOL HttpQueryInfoA(HINTERNET handle, DWORD infoLevel, void* buffer, DWORD* length, DWORD*) {
    auto request = InternetObjectOf<Request>(handle);
    if (!request)
        return 0;
    if (!length)
        return Fail(ERROR_INVALID_PARAMETER);
    const InternetTransfer& t = request->transfer;
    // Checked after `length`, so a null length fails with ERROR_INVALID_PARAMETER even before
    // sending.
    if (!t.Sent())
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    uint64_t value = 0;
    // The low 16 bits choose the field and the high bits the form. The field is resolved first, so
    // a missing Content-Length is reported even when no number flag is given.
    switch (infoLevel & 0xFFFF) {
    case HTTP_QUERY_STATUS_CODE:
        value = static_cast<uint64_t>(t.Status());
        break;
    case HTTP_QUERY_CONTENT_LENGTH:
        if (!t.ContentLength())
            return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
        value = *t.ContentLength();
        break;
    default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // When both number flags are set, the 64-bit form wins; a too-small buffer gets the needed
    // size, 8 or 4.
    bool wide = infoLevel & HTTP_QUERY_FLAG_NUMBER64;
    if (!wide && !(infoLevel & HTTP_QUERY_FLAG_NUMBER))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD need = wide ? sizeof(ULONGLONG) : sizeof(DWORD);
    if (!buffer || *length < need) {
        *length = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (wide) {
        ULONGLONG number = value;
        std::memcpy(buffer, &number, need);
    } else {
        // A Content-Length above 0xFFFFFFFF keeps only its low 32 bits here; NUMBER64 returns it
        // whole.
        DWORD number = static_cast<DWORD>(value);
        std::memcpy(buffer, &number, need);
    }
    *length = need;
    return 1;
}

BOOL InternetReadFile(HINTERNET handle, void* buffer, DWORD toRead, DWORD* read) {
    auto request = InternetObjectOf<Request>(handle);
    if (!request)
        return 0;
    // `buffer` may be null only when `toRead` is 0.
    if (!read || (!buffer && toRead))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD error = request->transfer.Read(static_cast<char*>(buffer), toRead, *read,
                                         request->receiveTimeoutMs);
    return error ? Fail(error) : 1;
}

BOOL InternetCloseHandle(HINTERNET handle) {
    // A thread, device or other non-Internet handle is refused here with ERROR_INVALID_HANDLE.
    // Only requests are cancelled; closing a session or connection leaves the requests that hold
    // it running.
    auto object = InternetObjectOf<InternetObject>(handle);
    if (!object)
        return 0;
    // Another thread may be inside a call on this request: it keeps the object, so stop it.
    if (auto* request = dynamic_cast<Request*>(object.get()))
        request->transfer.Cancel();
    return CloseHandle(handle);
}

std::string InternetErrorText(DWORD code) {
    switch (code) {
    case ERROR_INTERNET_TIMEOUT:
        return "The operation timed out";
    case ERROR_INTERNET_INTERNAL_ERROR:
        return "An internal error occurred in the Internet client";
    case ERROR_INTERNET_INVALID_URL:
        return "The URL is invalid";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
        return "The URL scheme could not be recognized or is not supported";
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        return "The server name or address could not be resolved";
    case ERROR_INTERNET_CANNOT_CONNECT:
        return "A connection with the server could not be established";
    case ERROR_INTERNET_CONNECTION_ABORTED:
        return "The connection with the server was terminated abnormally";
    case ERROR_INTERNET_CONNECTION_RESET:
        return "The connection with the server was reset";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        return "The date in the certificate is invalid or has expired";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        return "The host name in the certificate is invalid or does not match";
    case ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR:
        return "The redirect from a secure to a non-secure connection was refused";
    case ERROR_INTERNET_INVALID_CA:
        return "The certificate authority is invalid or incorrect";
    case ERROR_INTERNET_SEC_CERT_ERRORS:
        return "The server's certificate could not be verified";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
        return "The server response could not be parsed";
    case ERROR_HTTP_REDIRECT_FAILED:
        return "The redirection failed";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
        return "The secure channel could not be established";
    case ERROR_INTERNET_DISCONNECTED:
        return "The Internet connection has been lost";
    case ERROR_INTERNET_OPERATION_CANCELLED:
        return "The operation was cancelled";
    // Codes not listed, such as 12009 or 12018, read as "Internet error 12009".
    default:
        return "Internet error " + std::to_string(code);
    }
}

} // namespace win
