#pragma once
// Waiting in a test for what another thread or process does.
#include <chrono>
#include <functional>
#include <thread>

namespace qzutest {

/// Polls `done` every few milliseconds until it holds or five seconds pass; its last answer.
inline bool Eventually(const std::function<bool()>& done) {
    using namespace std::chrono_literals;
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(2ms))
        if (done())
            return true;
    return done();
}

} // namespace qzutest
