/*
 * Runs one HTTP exchange on a curl easy handle inside a multi handle, and it moves only while a
 * caller waits in Send or Read. Send creates and configures the handles, then loops until the
 * header callback marks the final response head. Read hands out the held body block; once that
 * block is drained, it unpauses curl and loops until the body callback stores the next block. The
 * callbacks and the loop share the head, pending-block, pause, finished and error members. A fault
 * is stored in m_error and reported only after the bytes that came before it have been read.
 */
#include "win/internet_transfer.h"

#include "win/internet.h"
#include "win/machine/machine.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <openssl/x509_vfy.h>
#include <strings.h>

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

// Longest single wait inside curl, so a stalled exchange notices its bound in time.
constexpr int kPollSliceMs = 100;

// call_once makes curl's process-wide setup happen once, however many transfers start and on
// whatever threads.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    // Text shorter than the prefix never matches.
    return text.size() >= n && ::strncasecmp(text.c_str(), prefix, n) == 0;
}

// Takes the value after a header name of `nameLength` characters, skipping leading spaces and tabs
// and trimming trailing whitespace and CR/LF. For example, "Location:  /a\r\n" with 9 gives "/a".
// "Location:\r\n" gives "" because the trimmed end falls before the start.
std::string ValueOf(const std::string& line, size_t nameLength) {
    size_t first = line.find_first_not_of(" \t", nameLength);
    size_t last = line.find_last_not_of(" \t\r\n");
    return first == std::string::npos || last < first ? "" : line.substr(first, last - first + 1);
}

// curl's "connect to" rules from the machine's hosts entries: "host:port:address:port".
curl_slist* ConnectRules(const machine::Machine& m) {
    curl_slist* rules = nullptr;
    for (const machine::HostMapping& h : m.profile.network.hosts) {
        // A zero port leaves its field empty. curl reads an empty source port as any port and an
        // empty target port as the original one. For example, host "a", port 0, address "b" and
        // addressPort 8080 give "a::b:8080".
        std::string rule = h.host + ":" + (h.port ? std::to_string(h.port) : "") + ":" + h.address +
                           ":" + (h.addressPort ? std::to_string(h.addressPort) : "");
        rules = curl_slist_append(rules, rule.c_str());
    }
    return rules;
}

// Groups OpenSSL verify results into the Internet certificate errors: name, date, issuer or trust,
// and anything else as a general certificate error.
DWORD CertificateError(long verifyResult) {
    switch (verifyResult) {
    // curl checks the name itself once the chain is accepted, and leaves the result it started
    // with ("unspecified") when the name does not match.
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return ERROR_INTERNET_INVALID_CA;
    default:
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    }
}

} // namespace

// The easy handle leaves the multi handle before either is cleaned up. Each step is guarded
// because Configure can stop with only one of the two handles created. The lists are freed last,
// once no handle can refer to them.
InternetTransfer::~InternetTransfer() {
    if (m_multi && m_easy)
        curl_multi_remove_handle(m_multi, m_easy);
    if (m_easy)
        curl_easy_cleanup(m_easy);
    if (m_multi)
        curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_headerList);
    curl_slist_free_all(m_connectTo);
}

// Returns ERROR_INTERNET_DISCONNECTED before creating any handle when the machine profile has no
// internet. The body and header list become members because curl keeps pointers to them for the
// whole exchange. Any option that fails makes the call return an internal error, and the handle is
// then never added to the multi handle.
DWORD InternetTransfer::Configure(const TransferRequest& request) {
    GlobalInit();
    auto machine = machine::Current();
    if (!machine->profile.internet)
        return ERROR_INTERNET_DISCONNECTED;
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
    if (!m_easy || !m_multi)
        return ERROR_INTERNET_INTERNAL_ERROR;
    m_secure = request.secure;
    m_body = request.body;
    for (const std::string& header : request.headers)
        m_headerList = curl_slist_append(m_headerList, header.c_str());
    m_connectTo = ConnectRules(*machine);
    std::string ca = machine::TrustedCaHostPath(*machine);

    CURL* e = m_easy;
    // Each result is folded in with &=, so every option is still attempted and a single failure
    // fails the whole call.
    bool ok = curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    // Keeps curl from using signals for its timeouts, which matters when transfers run on several
    // threads.
    ok &= curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok &= curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.c_str()) == CURLE_OK;
    ok &= curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // The one redirect a secure request never takes is the one down to plain HTTP.
    ok &= curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, m_secure ? "https" : "http,https") ==
          CURLE_OK;
    ok &= curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok &= curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
    ok &= curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) == CURLE_OK;
    ok &= curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK; // the machine sets no proxy
    ok &= curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long{kConnectTimeoutMs}) == CURLE_OK;
    // Peer and host-name checks are on for every request; they take effect only on an https hop,
    // including one reached by redirect.
    ok &= curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok &= curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (!ca.empty()) {
        // The machine's store replaces the host system's.
        ok &= curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str()) == CURLE_OK;
        // Clearing the CA path leaves the machine's file as the only source of trust.
        ok &= curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr)) == CURLE_OK;
    }
    if (m_connectTo)
        ok &= curl_easy_setopt(e, CURLOPT_CONNECT_TO, m_connectTo) == CURLE_OK;
    if (m_headerList)
        ok &= curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headerList) == CURLE_OK;
    if (request.post) {
        ok &= curl_easy_setopt(e, CURLOPT_POST, 1L) == CURLE_OK;
        ok &=
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size())) == CURLE_OK;
        ok &= curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_body.c_str()) == CURLE_OK;
    }
    // Matches curl's buffer to its largest write, so each body callback carries at most one block
    // of the size m_pending is reserved for.
    ok &= curl_easy_setopt(e, CURLOPT_BUFFERSIZE, long{CURL_MAX_WRITE_SIZE}) == CURLE_OK;
    // Static trampolines receive `this` as their user data and forward to the member handlers.
    ok &= curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &InternetTransfer::OnBody) == CURLE_OK;
    ok &= curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK;
    ok &= curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &InternetTransfer::OnHeader) == CURLE_OK;
    ok &= curl_easy_setopt(e, CURLOPT_HEADERDATA, this) == CURLE_OK;
    if (!ok || curl_multi_add_handle(m_multi, e) != CURLM_OK)
        return ERROR_INTERNET_INTERNAL_ERROR;
    // With this room reserved, the block copies in TakeBody do not need to grow the buffer again.
    m_pending.reserve(CURL_MAX_WRITE_SIZE);
    return 0;
}

// A second Send on the same object is refused because the easy handle already exists. The deadline
// counts from this call, so setup time also uses up the total bound.
DWORD InternetTransfer::Send(const TransferRequest& request, DWORD receiveTimeoutMs,
                             DWORD totalTimeoutMs) {
    if (m_easy)
        return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
    if (totalTimeoutMs)
        m_deadline = Clock::now() + std::chrono::milliseconds(totalTimeoutMs);
    if (DWORD error = Configure(request))
        return error;
    DWORD error = Run(Goal::Head, receiveTimeoutMs);
    // Run returns 0 when curl ends cleanly even if no head was marked, so that case is caught
    // here.
    if (!error && !m_headDone)
        error = ERROR_HTTP_INVALID_SERVER_RESPONSE; // the exchange ended without a response
    return error;
}

// Fills `buffer` from the held block, then fetches more blocks until it is full or the exchange
// has finished. When Run fails after some bytes were copied, the next pass finds m_finished set
// and returns 0 with those bytes. For example, with 40 bytes held, a request for 100 and a timeout
// after that: this call gives 40 and 0, and the next call gives 0 bytes and
// ERROR_INTERNET_TIMEOUT. A clean end gives 0 bytes and 0.
DWORD InternetTransfer::Read(char* buffer, DWORD size, DWORD& got, DWORD receiveTimeoutMs) {
    got = 0;
    if (!m_headDone)
        return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
    while (got < size) {
        if (m_pendingOffset < m_pending.size()) {
            size_t n = std::min<size_t>(size - got, m_pending.size() - m_pendingOffset);
            std::memcpy(buffer + got, m_pending.data() + m_pendingOffset, n);
            m_pendingOffset += n;
            got += static_cast<DWORD>(n);
            continue;
        }
        if (m_finished)
            break;
        // The block is emptied before the unpause, because curl can deliver at once and TakeBody
        // would pause again while old bytes still appeared unread.
        m_pending.clear();
        m_pendingOffset = 0;
        if (m_paused) {
            m_paused = false;
            curl_easy_pause(m_easy, CURLPAUSE_CONT); // may hand over the held block at once
        }
        if (DWORD error = Run(Goal::Body, receiveTimeoutMs); error && got == 0)
            return error;
    }
    // Bytes before a fault go out first; the fault comes with the next read.
    return got == 0 && m_finished ? m_error : 0;
}

bool InternetTransfer::Reached(Goal goal) const {
    // For the body, the goal is met when unread bytes are held.
    return goal == Goal::Head ? m_headDone : m_pendingOffset < m_pending.size();
}

// Each call restarts the idle clock from its own start, so waiting between calls does not count.
// With a receive timeout of 0, the call gives up after the first perform that yields nothing.
// Reaching the goal returns 0 even if the exchange also finished with a fault, because that fault
// waits in m_error.
DWORD InternetTransfer::Run(Goal goal, DWORD receiveTimeoutMs) {
    m_lastArrival = Clock::now();
    while (!Reached(goal) && !m_finished) {
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            m_finished = true;
            m_error = ERROR_INTERNET_INTERNAL_ERROR;
            break;
        }
        int queued = 0;
        // There is only one easy handle, so a done message ends the whole exchange with that
        // handle's result.
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued))
            if (message->msg == CURLMSG_DONE) {
                m_finished = true;
                m_error = ErrorOf(message->data.result);
            }
        if (Reached(goal) || m_finished)
            break;
        // Cancel is checked only after a perform and only when the goal is still unmet, so data
        // already delivered is kept.
        if (m_cancelled) {
            m_finished = true;
            m_error = ERROR_INTERNET_OPERATION_CANCELLED;
            break;
        }
        // Each arrival restarts the idle bound; only the deadline stops a steady trickle.
        auto now = Clock::now();
        auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastArrival);
        long long left = static_cast<long long>(receiveTimeoutMs) - idle.count();
        if (m_deadline)
            left = std::min<long long>(
                left,
                std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - now).count());
        if (left <= 0) {
            m_finished = true;
            m_error = ERROR_INTERNET_TIMEOUT;
            break;
        }
        // For example, a 5000 ms receive bound last fed 4950 ms ago, with the deadline 2000 ms
        // away, leaves 50 ms, so the poll waits 50 ms instead of a full slice.
        int wait = static_cast<int>(std::min<long long>(kPollSliceMs, left));
        curl_multi_poll(m_multi, nullptr, 0, wait, nullptr);
    }
    return Reached(goal) ? 0 : m_error;
}

DWORD InternetTransfer::ErrorOf(int curlCode) const {
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
        return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verifyResult = X509_V_OK;
        // If the query fails, verifyResult stays X509_V_OK and the error reads as a name mismatch.
        curl_easy_getinfo(m_easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        return CertificateError(verifyResult);
    }
    case CURLE_SSL_CACERT_BADFILE:
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    case CURLE_SSL_CONNECT_ERROR:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Only a redirect can lead to a scheme the request refuses.
        return StartsWithNoCase(m_location, "http:") ? ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR
                                                     : ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_WEIRD_SERVER_REPLY:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    default:
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// Returning CURL_WRITEFUNC_PAUSE makes curl keep this same data and offer it again after it is
// unpaused. The first body bytes also count as the head being in.
size_t InternetTransfer::TakeBody(const char* data, size_t size) {
    // One block at a time: curl holds the next one until the reader has taken this one.
    if (m_pendingOffset < m_pending.size()) {
        m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    m_pending.assign(data, data + size);
    m_pendingOffset = 0;
    m_headDone = true;
    m_lastArrival = Clock::now();
    return size;
}

// Every header line restarts the idle bound. A status line opens a new hop and clears the length
// and location, so values from a followed redirect do not carry over to the final response.
void InternetTransfer::TakeHeaderLine(const std::string& line) {
    m_lastArrival = Clock::now();
    if (line.starts_with("HTTP/")) {
        size_t space = line.find(' ');
        // "HTTP/1.1 301 Moved" gives atoi("301 Moved"), which is 301.
        m_status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        m_contentLength.reset();
        m_location.clear();
    } else if (StartsWithNoCase(line, "content-length:")) {
        // 15 and 9 are the lengths of "content-length:" and "location:". A value with anything
        // besides digits, such as "12a", leaves the length unset.
        std::string value = ValueOf(line, 15);
        if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
            m_contentLength = std::strtoull(value.c_str(), nullptr, 10);
    } else if (StartsWithNoCase(line, "location:")) {
        m_location = ValueOf(line, 9);
    } else if (line == "\r\n" || line == "\n") {
        // Interim answers and redirects that curl follows are not the response.
        bool followed = m_status >= 300 && m_status < 400 && !m_location.empty();
        // A blank line ends the head. A 1xx head is interim. A 3xx head with a Location is
        // followed by curl, so it is not final. A 302 with a Location therefore waits, while a 304
        // without one completes the head.
        if (m_status >= 200 && !followed)
            m_headDone = true;
    }
}

size_t InternetTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
    // Passes TakeBody's result back unchanged, so a pause reaches curl.
    return static_cast<InternetTransfer*>(self)->TakeBody(data, size * count);
}

size_t InternetTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<InternetTransfer*>(self)->TakeHeaderLine(std::string(data, size * count));
    // Header lines are always fully accepted; only body data can pause the transfer.
    return size * count;
}

} // namespace win
