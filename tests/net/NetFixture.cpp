/*
 * Gives network tests local HTTP and HTTPS servers and a simulated online machine whose host
 * entries send the example host's ports to those servers. The constructor puts the same routes on
 * four servers and starts them, then builds the machine, trusts the test authority and creates
 * C:\Temp on it. CaptureTrace turns on debug output and captures standard error until Trace
 * returns it; the destructor ends a capture left open and restores the download timeouts. The
 * routes serve patterned bodies, a 404 page, transfers that break or stall midway, held and
 * delayed answers, redirects between schemes and a recorded POST.
 */
#include "NetFixture.h"

#include "win/files.h"

#include <filesystem>
#include <thread>

namespace nettest {

// Byte i is i % 251, so Pattern(253) ends with the bytes 250, 0 and 1.
std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i % 251);
    return text;
}

NetFixture::NetFixture() {
    for (qzutest::LocalServer* server : {&https, &http, &selfSigned, &expired}) {
        AddRoutes(*server);
        server->Start();
    }
    // Each "host:port" key maps to the port the matching local server actually listens on.
    machine = std::make_unique<qzutest::TestMachine>(qzutest::OnlineProfile({
        {"www.qelvari.example:443", https.port},
        {"www.qelvari.example:80", http.port},
        {"other.qelvari.example:443", https.port},
        {"www.qelvari.example:" + std::to_string(kSelfSignedPort), selfSigned.port},
        {"www.qelvari.example:" + std::to_string(kExpiredPort), expired.port},
        {"www.qelvari.example:" + std::to_string(kTrickleHeadPort), trickleHead.port},
        {"www.qelvari.example:" + std::to_string(kTrickleBodyPort), trickleBody.port},
    }));
    qzutest::TrustTestAuthority(*machine);
    std::filesystem::create_directories(machine->Host("C:\\Temp"));
}

NetFixture::~NetFixture() {
    // A capture a test left open is closed here, which also turns debug mode off.
    if (m_capturing)
        Trace();
    // Puts back the default timeouts that tests may lower.
    SetDownloadReceiveTimeout(kDownloadReceiveTimeoutMs);
    SetDownloadDeadline(kDownloadDeadlineMs);
}

std::string NetFixture::ReadTarget() const {
    // The "<missing>" text lets a failed comparison show that the target was never written.
    return qzutest::HostExists(TargetHost()) ? qzutest::ReadHostFile(TargetHost()) : "<missing>";
}

bool NetFixture::PartialLeft() const {
    return qzutest::HostExists(machine->Host(PartialDownloadPath(kTarget)));
}

void NetFixture::CaptureTrace() {
    SetDebugMode(true);
    ::testing::internal::CaptureStderr();
    // Tells the destructor that standard error is still being captured.
    m_capturing = true;
}

std::string NetFixture::Trace() {
    m_capturing = false;
    SetDebugMode(false);
    return ::testing::internal::GetCapturedStderr();
}

void NetFixture::AddRoutes(qzutest::LocalServer& server) {
    server.Serve("/body", Pattern(kBodySize));
    server.Serve("/big", Pattern(kBigSize));
    server.Serve("/empty", "");
    server.Serve("/chunked", Pattern(kBodySize), true);
    httplib::Server& routes = server.Routes();
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(kMissingPage, "text/plain");
    });
    // Announce 64 KiB, send a part, then stall until released or break the connection.
    auto partial = [&server](bool stall) {
        return [&server, stall](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                kAnnounced, "application/octet-stream",
                [&server, stall](size_t offset, size_t, httplib::DataSink& sink) {
                    // The first call writes kSentBeforeFault bytes; returning false on a later
                    // call ends the body short of the kAnnounced size.
                    if (offset == 0) {
                        std::string part = Pattern(kSentBeforeFault);
                        return sink.write(part.data(), part.size());
                    }
                    if (stall)
                        server.Hold();
                    return false;
                });
        };
    };
    routes.Get("/stall", partial(true));
    routes.Get("/cut", partial(false));
    // Holds before setting any content, so the client gets no answer until the server is released.
    routes.Get("/silent", [&server](const httplib::Request&, httplib::Response& res) {
        server.Hold();
        res.set_content("late", "text/plain");
    });
    routes.Get("/late", [](const httplib::Request&, httplib::Response& res) {
        // Answers only after 210 ms, for tests that set a shorter timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(210));
        res.set_content("late", "text/plain");
    });
    routes.Get("/to-http", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://www.qelvari.example/body");
    });
    routes.Get("/to-https", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("https://www.qelvari.example/body");
    });
    // The handler runs on a server thread, so the body and content type are stored under
    // postMutex.
    routes.Post("/post", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(postMutex);
        postedBody = req.body;
        postedType = req.get_header_value("Content-Type");
        res.set_content("posted", "text/plain");
    });
}

} // namespace nettest
