/*
 * Runs test HTTP servers on the loopback address. LocalServer wraps an httplib server or SSL
 * server: tests add their own routes, then Start adds a catch-all GET route for files registered
 * with Serve and runs the listener on a background thread. Every request is first recorded for
 * Seen, and handlers can block in Hold until Release, all under one mutex. TrickleServer uses raw
 * sockets and gives each accepted connection its own thread, which sends a fixed response piece by
 * piece with a pause before each piece. A shared stop flag ends all of these threads.
 */
#include "support/LocalServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qzutest {

LocalServer::LocalServer(const Certificate* certificate) {
    if (certificate)
        m_server = std::make_unique<httplib::SSLServer>(certificate->cert, certificate->key);
    else
        m_server = std::make_unique<httplib::Server>();
    // Head and body go out as written; otherwise every answer waits on the client's delayed ACK.
    m_server->set_tcp_nodelay(true);
    // Runs before routing for every request and returns Unhandled, so the request is recorded and
    // then still reaches its route.
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        m_seen.push_back({req.method, req.path, req.get_header_value("User-Agent"),
                          req.get_header_value("Content-Type")});
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

// Release comes first, so a handler blocked in Hold returns at once instead of keeping a server
// thread until its limit.
LocalServer::~LocalServer() {
    Release();
    // The thread is joinable only after Start ran.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

void LocalServer::Start() {
    // httplib tries routes in the order they were added, so routes a test added through Routes
    // before Start take precedence over this pattern.
    m_server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        auto it = m_files.find(req.path);
        if (it == m_files.end()) {
            res.status = 404;
            return;
        }
        if (!it->second.chunked) {
            res.set_content(it->second.content, "application/xml");
            return;
        }
        // The provider runs after this handler returns and the lock is released, so it gets its
        // own copy; a later Serve or Remove cannot change a response already under way.
        auto content = std::make_shared<std::string>(it->second.content);
        res.set_chunked_content_provider("application/xml",
                                         [content](size_t, httplib::DataSink& sink) {
                                             // The whole content goes out as one chunk, followed
                                             // by the final chunk.
                                             sink.write(content->data(), content->size());
                                             sink.done();
                                             return true;
                                         });
    });
    port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("local server: no port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Waits about five seconds at most, in 1 ms steps, and returns without error even if the
    // server never reports running.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LocalServer::Serve(const std::string& path, const std::string& content, bool chunked) {
    std::lock_guard lock(m_mutex);
    // A second Serve for the same path replaces the first.
    m_files[path] = {content, chunked};
}

void LocalServer::Remove(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_files.erase(path);
}

bool LocalServer::Hold(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // Returns at once with true if Release already ran and no Rearm followed.
    return m_released.wait_for(lock, limit, [this] { return m_isReleased; });
}

void LocalServer::Release() {
    std::lock_guard lock(m_mutex);
    m_isReleased = true;
    m_released.notify_all();
}

void LocalServer::Rearm() {
    std::lock_guard lock(m_mutex);
    // Wakes no one; threads already waiting keep waiting until the next Release or their limit.
    m_isReleased = false;
}

std::vector<SeenRequest> LocalServer::Seen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

std::vector<std::string> LocalServer::PathsSeenWith(const std::string& userAgent) const {
    std::vector<std::string> paths;
    // Seen returns a copy, so the lock is not held while filtering.
    for (const SeenRequest& r : Seen())
        if (r.userAgent == userAgent)
            paths.push_back(r.path);
    return paths;
}

TrickleServer::TrickleServer(int headLines, int bodyBytes, std::chrono::milliseconds interval)
    : m_headLines(headLines), m_bodyBytes(bodyBytes), m_interval(interval) {
    // The port stays 0, so the system picks a free one and getsockname reads it back.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("trickle server: no port");
    port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

TrickleServer::~TrickleServer() {
    // Accept sees the flag within one 20 ms poll, and answering threads see it at their next Pause
    // or Send. The acceptor is joined first, so m_answers no longer grows while it is walked.
    m_stopping = true;
    m_acceptor.join();
    std::lock_guard lock(m_mutex);
    for (std::thread& answer : m_answers)
        answer.join();
    ::close(m_listener);
}

void TrickleServer::Accept() {
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // Counted when the connection is accepted, before any byte of the answer is sent.
        ++m_requests;
        std::lock_guard lock(m_mutex);
        m_answers.emplace_back([this, socket] {
            Answer(socket);
            ::close(socket);
        });
    }
}

void TrickleServer::Answer(int socket) {
    // The request itself is not read: every request gets the same answer.
    if (!Send(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_bodyBytes) +
                          "\r\nConnection: close\r\n"))
        return;
    // With 2 head lines, 3 body bytes and 100 ms, the status line goes out at once, "X-Trickle: 0"
    // at 100 ms, "X-Trickle: 1" at 200 ms, the blank line right after, then "a", "b" and "c" at
    // 300, 400 and 500 ms.
    for (int i = 0; i < m_headLines; ++i)
        if (!Pause() || !Send(socket, "X-Trickle: " + std::to_string(i) + "\r\n"))
            return;
    if (!Send(socket, "\r\n"))
        return;
    for (int i = 0; i < m_bodyBytes; ++i)
        if (!Pause() || !Send(socket, std::string(1, static_cast<char>('a' + i % 26))))
            return;
}

bool TrickleServer::Send(int socket, const std::string& text) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A partial send also
    // counts as failure.
    return !m_stopping && ::send(socket, text.data(), text.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(text.size());
}

bool TrickleServer::Pause() {
    // Sleeps in 5 ms steps so a stop is noticed within about 5 ms. An interval of 0 returns true
    // without sleeping.
    for (auto end = std::chrono::steady_clock::now() + m_interval;
         std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        if (m_stopping)
            return false;
    return true;
}

nlohmann::json OnlineProfile(const std::map<std::string, int>& hosts) {
    nlohmann::json profile = BaseProfile();
    for (const auto& [name, port] : hosts)
        profile["network"]["hosts"][name] = "127.0.0.1:" + std::to_string(port);
    // The same relative path that TrustTestAuthority writes under the machine folder.
    profile["network"]["trusted_ca"] = "certs/ca.pem";
    return profile;
}

void TrustTestAuthority(const TestMachine& machine) {
    WriteHostFile(machine.folder + "/certs/ca.pem", TestCertificates::Get().authority.pem);
}

} // namespace qzutest
