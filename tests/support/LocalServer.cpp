#include "support/LocalServer.h"

namespace qzutest {

LocalServer::LocalServer(const Certificate* certificate) {
    if (certificate)
        m_server = std::make_unique<httplib::SSLServer>(certificate->cert, certificate->key);
    else
        m_server = std::make_unique<httplib::Server>();
    // Head and body go out as written; otherwise every answer waits on the client's delayed ACK.
    m_server->set_tcp_nodelay(true);
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        m_seen.push_back({req.method, req.path, req.get_header_value("User-Agent"),
                          req.get_header_value("Content-Type")});
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

LocalServer::~LocalServer() {
    Release();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

void LocalServer::Start() {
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
        auto content = std::make_shared<std::string>(it->second.content);
        res.set_chunked_content_provider("application/xml",
                                         [content](size_t, httplib::DataSink& sink) {
                                             sink.write(content->data(), content->size());
                                             sink.done();
                                             return true;
                                         });
    });
    port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("local server: no port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LocalServer::Serve(const std::string& path, const std::string& content, bool chunked) {
    std::lock_guard lock(m_mutex);
    m_files[path] = {content, chunked};
}

void LocalServer::Remove(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_files.erase(path);
}

bool LocalServer::Hold(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_released.wait_for(lock, limit, [this] { return m_isReleased; });
}

void LocalServer::Release() {
    std::lock_guard lock(m_mutex);
    m_isReleased = true;
    m_released.notify_all();
}

void LocalServer::Rearm() {
    std::lock_guard lock(m_mutex);
    m_isReleased = false;
}

std::vector<SeenRequest> LocalServer::Seen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

std::vector<std::string> LocalServer::PathsSeenWith(const std::string& userAgent) const {
    std::vector<std::string> paths;
    for (const SeenRequest& r : Seen())
        if (r.userAgent == userAgent)
            paths.push_back(r.path);
    return paths;
}

nlohmann::json OnlineProfile(const std::map<std::string, int>& hosts) {
    nlohmann::json profile = BaseProfile();
    for (const auto& [name, port] : hosts)
        profile["network"]["hosts"][name] = "127.0.0.1:" + std::to_string(port);
    profile["network"]["trusted_ca"] = "certs/ca.pem";
    return profile;
}

void TrustTestAuthority(const TestMachine& machine) {
    WriteHostFile(machine.folder + "/certs/ca.pem", TestCertificates::Get().authority.pem);
}

} // namespace qzutest
