#pragma once
// The Internet client area: HTTP and HTTPS requests in the Windows manner (a session, a
// connection, a request; send, read the response head, then read the body block by block).
// Backed by libcurl. What the layer keeps whatever a caller asks:
// - the server's certificate is verified against the authorities the machine trusts, and its
//   name against the host; there is no flag that turns either check off;
// - redirects are followed, but never from HTTPS to HTTP (ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
// - nothing is cached: every request goes to the server on a connection of its own;
// - the machine's hosts entries decide where a host name leads before the name server is asked;
// - a machine that is offline sends nothing (ERROR_INTERNET_DISCONNECTED).
// Handles live in the layer's handle table; each is used by one thread at a time, except that
// closing a request from another thread cancels the call under way on it, as on Windows.
#include "win/types.h"

#include <cstdint>
#include <string>

namespace win {

using HINTERNET = HANDLE;
using INTERNET_PORT = WORD;

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// Request flags. INTERNET_FLAG_SECURE selects HTTPS; the other three describe what the layer does
// anyway (no cache, a connection per request) and are accepted for the caller's record.
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;

/// Milliseconds a request may wait for the next bytes of its response before it fails with
/// ERROR_INTERNET_TIMEOUT. Requests start with kDefaultReceiveTimeoutMs.
constexpr DWORD INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT = 6;
constexpr DWORD kDefaultReceiveTimeoutMs = 30000;
/// Bound of making the connection (with the TLS handshake counted in the receive bound).
constexpr DWORD kConnectTimeoutMs = 60000;
/// The layer's own option (Windows has none): milliseconds the whole exchange, from the send to
/// the last body byte, may take, however steadily bytes arrive; past it the call under way fails
/// with ERROR_INTERNET_TIMEOUT. 0, the default, sets no bound.
constexpr DWORD INTERNET_OPTION_TOTAL_TIMEOUT = 0x10001;

constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;   ///< answer as a DWORD
constexpr DWORD HTTP_QUERY_FLAG_NUMBER64 = 0x08000000; ///< answer as a ULONGLONG

constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;

constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
constexpr DWORD ERROR_INTERNET_DISCONNECTED = 12163;

enum INTERNET_SCHEME { INTERNET_SCHEME_HTTP = 1, INTERNET_SCHEME_HTTPS = 2 };

/// The parts of an http or https URL.
struct URL_COMPONENTSA {
    INTERNET_SCHEME nScheme = INTERNET_SCHEME_HTTP;
    std::string hostName; ///< an IPv6 address keeps its brackets
    INTERNET_PORT nPort = 0;
    std::string urlPath; ///< path and query, "/" when the URL has none; the fragment is dropped
};

/// TRUE with INTERNET_CONNECTION_LAN in `flags` when the machine is online; FALSE with 0 when not.
BOOL InternetGetConnectedState(DWORD* flags, DWORD reserved);

/// Splits an http or https URL without user name or password. FALSE with
/// ERROR_INTERNET_UNRECOGNIZED_SCHEME for another scheme, ERROR_INTERNET_INVALID_URL otherwise.
BOOL InternetCrackUrlA(const std::string& url, URL_COMPONENTSA* parts);

/// A session with a user agent. Only INTERNET_OPEN_TYPE_PRECONFIG (the machine's proxy setting,
/// which is "none") with no proxy names and no flags; else null with ERROR_INVALID_PARAMETER.
HINTERNET InternetOpenA(const std::string& agent, DWORD accessType, const char* proxy,
                        const char* proxyBypass, DWORD flags);
/// A connection to a server of an HTTP service; nothing is sent yet. No user name or password.
HINTERNET InternetConnectA(HINTERNET session, const std::string& serverName, INTERNET_PORT port,
                           const char* userName, const char* password, DWORD service, DWORD flags,
                           uintptr_t context);
/// A "GET" (also for a null verb) or "POST" request for `objectName`; HTTP/1.1, no referrer, no
/// accept types.
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const std::string& objectName,
                           const char* version, const char* referrer,
                           const char* const* acceptTypes, DWORD flags, uintptr_t context);

/// Sets a DWORD option (INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT or INTERNET_OPTION_TOTAL_TIMEOUT)
/// on a request; else FALSE with ERROR_INTERNET_INVALID_OPTION or ERROR_INVALID_PARAMETER.
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, const void* buffer, DWORD length);
/// Reads a DWORD option of a request back; `length` must be at least 4 (else error 122).
BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD* length);

/// Sends the request and waits for the final response head (redirects followed). `headers`
/// holds CR LF separated header lines, `headersLength` their length or ~0 for up to the zero;
/// `optional` is the body of a POST. FALSE with the Internet error when the exchange fails.
BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength,
                      const void* optional, DWORD optionalLength);
/// The status code or the Content-Length of the response as a number: a DWORD with
/// HTTP_QUERY_FLAG_NUMBER, a ULONGLONG with HTTP_QUERY_FLAG_NUMBER64 (no text answers).
/// ERROR_HTTP_HEADER_NOT_FOUND when the response has no such header,
/// ERROR_INTERNET_INCORRECT_HANDLE_STATE before sending.
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* length, DWORD* index);
/// Reads the body: fills `buffer` unless the body ends first; `read` is 0 at the end. FALSE with
/// the Internet error when the body breaks off or stalls past the receive bound.
BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD toRead, DWORD* read);
/// Closes a session, connection or request handle. A request closed while another thread sends or
/// reads on it makes that call fail with ERROR_INTERNET_OPERATION_CANCELLED within 100 ms.
BOOL InternetCloseHandle(HINTERNET handle);

/// The message text of an Internet error number, as the system words it.
std::string InternetErrorText(DWORD code);

} // namespace win
