#pragma once
// One HTTP exchange over libcurl, pulled by its reader: Send runs it until the final response
// head is in, Read runs it on until the next body bytes are. Between calls nothing moves, so at
// most one block of the body (16 KiB) is ever held. Internal to the Internet area.
#include "win/types.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using CURL = void;
using CURLM = void;
struct curl_slist;

namespace win {

struct TransferRequest {
    std::string url;
    bool secure = false;
    std::string userAgent;
    bool post = false;
    std::vector<std::string> headers;
    std::string body;
};

class InternetTransfer {
  public:
    InternetTransfer() = default;
    ~InternetTransfer();
    InternetTransfer(const InternetTransfer&) = delete;
    InternetTransfer& operator=(const InternetTransfer&) = delete;

    /// Sends the request and waits for the final response head: 0 or an Internet error number.
    /// From now on the exchange ends after `totalTimeoutMs` (0: no bound).
    DWORD Send(const TransferRequest& request, DWORD receiveTimeoutMs, DWORD totalTimeoutMs);
    /// Fills `buffer` with body bytes unless the body ends first (`got` 0 at the end): 0, or an
    /// Internet error number once the bytes before the fault have been handed out.
    DWORD Read(char* buffer, DWORD size, DWORD& got, DWORD receiveTimeoutMs);

    /// Any thread: the call under way, and every later one, fails with
    /// ERROR_INTERNET_OPERATION_CANCELLED within a poll slice.
    void Cancel() { m_cancelled = true; }

    bool Sent() const { return m_headDone; }
    int Status() const { return m_status; }
    std::optional<uint64_t> ContentLength() const { return m_contentLength; }

  private:
    enum class Goal { Head, Body };
    DWORD Run(Goal goal, DWORD receiveTimeoutMs);
    bool Reached(Goal goal) const;
    DWORD Configure(const TransferRequest& request);
    DWORD ErrorOf(int curlCode) const;
    size_t TakeBody(const char* data, size_t size);
    void TakeHeaderLine(const std::string& line);

    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);

    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    curl_slist* m_headerList = nullptr;
    curl_slist* m_connectTo = nullptr;
    std::string m_body; // the POST body; curl reads it while the exchange runs
    bool m_secure = false;

    // The response head of the current hop; a redirect that is followed starts it again.
    int m_status = 0;
    std::optional<uint64_t> m_contentLength;
    std::string m_location;
    bool m_headDone = false;

    // Body bytes curl has delivered and the reader has not taken yet.
    std::vector<char> m_pending;
    size_t m_pendingOffset = 0;
    bool m_paused = false;

    bool m_finished = false;
    DWORD m_error = 0; // the exchange's fault, reported after the bytes before it
    std::chrono::steady_clock::time_point m_lastArrival;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::atomic<bool> m_cancelled{false};
};

} // namespace win
