#pragma once
// The vendor server's name led to local servers: a good HTTPS server on 443 and a plain one on
// 80, and on other ports HTTPS servers with a self-signed and an expired certificate; "other." of
// the vendor domain reaches the good server under a name its certificate lacks. Every server
// answers the same routes. Traces are captured with debug mode on.
#include "net/HttpTransfer.h"
#include "support/LocalServer.h"
#include "util/DebugTrace.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace nettest {

inline constexpr const char* kTarget = "C:\\Temp\\download.bin";
inline constexpr int kSelfSignedPort = 8443;
inline constexpr int kExpiredPort = 9443;
/// Bodies: /body (several blocks and a short one), /big (many blocks).
inline constexpr size_t kBodySize = 100000;
inline constexpr size_t kBigSize = 1 << 20;
/// Trickling servers (plain HTTP): on :8080 the response head comes a line at a time, on :8081
/// the body a byte at a time; each takes kTrickleSteps steps of kTrickleStepMs.
inline constexpr int kTrickleHeadPort = 8080;
inline constexpr int kTrickleBodyPort = 8081;
inline constexpr int kTrickleSteps = 40;
inline constexpr int kTrickleStepMs = 250;
/// What /stall and /cut send of the 64 KiB they announce.
inline constexpr size_t kAnnounced = 65536;
inline constexpr size_t kSentBeforeFault = 20000;
inline constexpr const char* kMissingPage = "no such file";

/// Bytes 0..250 over and over, so a shifted or dropped block shows.
std::string Pattern(size_t size);

class NetFixture : public ::testing::Test {
  protected:
    NetFixture();
    ~NetFixture() override;

    /// Host path of the download target.
    std::string TargetHost() const { return machine->Host(kTarget); }
    /// Reads the target; "<missing>" when it is not there.
    std::string ReadTarget() const;
    /// Whether the target's partial file is there.
    bool PartialLeft() const;

    /// Starts capturing the trace (debug mode on); Trace() ends the capture.
    void CaptureTrace();
    std::string Trace();

    /// The last POST /post received, from the server thread; declared before the
    /// servers, so it outlives their handlers.
    std::mutex postMutex;
    std::string postedBody;
    std::string postedType;

    qzutest::LocalServer https{&qzutest::TestCertificates::Get().server};
    qzutest::LocalServer http;
    qzutest::LocalServer selfSigned{&qzutest::TestCertificates::Get().selfSigned};
    qzutest::LocalServer expired{&qzutest::TestCertificates::Get().expired};
    qzutest::TrickleServer trickleHead{kTrickleSteps, 4, std::chrono::milliseconds(kTrickleStepMs)};
    qzutest::TrickleServer trickleBody{0, kTrickleSteps, std::chrono::milliseconds(kTrickleStepMs)};
    std::unique_ptr<qzutest::TestMachine> machine;

  private:
    void AddRoutes(qzutest::LocalServer& server);
    bool m_capturing = false;
};

} // namespace nettest
