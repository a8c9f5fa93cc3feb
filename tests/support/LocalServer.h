#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 inside the test process, with a test machine whose
// hosts entries lead the vendor server's name to it and which trusts the test authority.
#include "support/TestCertificates.h"
#include "support/TestMachine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qzutest {

/// What the server saw of a request, before its handler ran.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string userAgent;
    std::string contentType;
};

class LocalServer {
  public:
    /// Plain HTTP without a certificate, else HTTPS presenting it.
    explicit LocalServer(const Certificate* certificate = nullptr);
    /// Lets held handlers go, stops the server and waits for its threads.
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    /// Routes of the test; added before Start. Files and chunked files answer what no route does.
    httplib::Server& Routes() { return *m_server; }
    void Start();

    /// Answers GET `path` with `content` (Content-Length set), or chunked without a length.
    void Serve(const std::string& path, const std::string& content, bool chunked = false);
    /// Answers GET `path` with 404 again.
    void Remove(const std::string& path);

    /// Holds the calling handler until Release (true) or the server's end / `limit` (false).
    bool Hold(std::chrono::milliseconds limit = std::chrono::seconds(30));
    void Release();
    /// Later Hold calls wait again, until the next Release.
    void Rearm();

    /// Requests seen so far, oldest first.
    std::vector<SeenRequest> Seen() const;
    /// The paths requested with `userAgent`, oldest first.
    std::vector<std::string> PathsSeenWith(const std::string& userAgent) const;

    int port = 0;

  private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;

    // Covers everything below; handlers run on the server's threads.
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    std::vector<SeenRequest> m_seen;
    struct File {
        std::string content;
        bool chunked = false;
    };
    std::map<std::string, File> m_files;
};

/// A plain HTTP server on 127.0.0.1 that answers every request as a hostile server trickles: one
/// line of its response head every `interval` (`headLines` of them), then `bodyBytes` announced
/// bytes, one every `interval`. Each arrival is news to the client, so only a total bound ends
/// such a transfer early. It stops sending to a client that went away.
class TrickleServer {
  public:
    TrickleServer(int headLines, int bodyBytes, std::chrono::milliseconds interval);
    /// Stops answering and waits for its threads.
    ~TrickleServer();
    TrickleServer(const TrickleServer&) = delete;
    TrickleServer& operator=(const TrickleServer&) = delete;

    /// Requests accepted so far.
    int Requests() const { return m_requests; }

    int port = 0;

  private:
    void Accept();
    void Answer(int socket);
    // Sends `text` unless the server stops or the client went; false then.
    bool Send(int socket, const std::string& text);
    bool Pause();

    int m_headLines, m_bodyBytes;
    std::chrono::milliseconds m_interval;
    int m_listener = -1;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex; // covers m_answers
    std::vector<std::thread> m_answers;
    std::thread m_acceptor;
};

/// A profile (BaseProfile with "network") whose hosts entries send "name:port" keys to local
/// ports, and which trusts the test authority.
nlohmann::json OnlineProfile(const std::map<std::string, int>& hosts);

/// Writes the test authority where OnlineProfile's machine looks for it.
void TrustTestAuthority(const TestMachine& machine);

} // namespace qzutest
