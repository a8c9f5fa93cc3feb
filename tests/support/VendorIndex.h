#pragma once
// The vendor server's index route on a LocalServer, for tests of the online check: it counts its
// requests, can keep the next ones back until the server is released, and can fail.
#include "support/LocalServer.h"

#include <atomic>
#include <memory>
#include <string>

namespace qzutest {

inline constexpr const char* kVendorIndexPath =
    "/QelvariZODUrizavu/config/devices/lista_devices.xml";

class VendorIndex {
  public:
    /// Adds the route to `server` (before its Start), answering `index`.
    VendorIndex(LocalServer& server, const std::string& index);

    /// The next `count` requests wait until the server is released (LocalServer::Release).
    void HoldNext(int count);
    /// Answers `status` without the index; 0 answers the index again.
    void FailWith(int status);
    /// Requests received so far.
    int Requests() const;

  private:
    // Shared with the route, which may run on the server's threads after this object is gone.
    struct State {
        std::string index;
        std::atomic<int> requests{0};
        std::atomic<int> holdUpTo{0};
        std::atomic<int> failStatus{0};
    };
    std::shared_ptr<State> m_state;
    LocalServer& m_server;
};

} // namespace qzutest
