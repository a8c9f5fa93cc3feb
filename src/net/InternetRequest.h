#pragma once
// The session, connection and request handles of one HTTP request, opened from a URL and closed
// together (request, connection, session) however the request ends.
#include "win/internet.h"

#include <cstdint>
#include <string>

class InternetRequest {
  public:
    enum Step { OPENED, NO_SESSION, BAD_URL, NO_CONNECTION, NO_REQUEST };

    InternetRequest() = default;
    ~InternetRequest();
    InternetRequest(const InternetRequest&) = delete;
    InternetRequest& operator=(const InternetRequest&) = delete;

    /// Opens a session with `agent` and splits `url`; a `protocol` of 0 becomes 2 for an https URL
    /// and 1 for an http one.
    Step Prepare(const std::string& url, const char* agent, int& protocol);
    /// Opens the connection and a GET or POST request, secure when bit 2 of `protocol` is set,
    /// that ends at the transfer deadline (SetDownloadDeadline) however the server sends.
    Step Connect(int protocol, bool post);

    /// The response's status code; false when it is not available.
    bool Status(int& status) const;
    /// The response's Content-Length, -1 when it has none.
    int64_t ContentLength() const;

    win::HINTERNET session = nullptr;
    win::HINTERNET connection = nullptr;
    win::HINTERNET request = nullptr;

  private:
    win::URL_COMPONENTSA m_parts;
};
