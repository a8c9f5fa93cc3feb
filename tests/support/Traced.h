#pragma once
// What the program traces while a test runs something.
#include "util/DebugTrace.h"

#include <gtest/gtest.h>
#include <string>

namespace qzutest {

/// Runs `run` with debug mode on and returns what it (and any other thread meanwhile) traced.
template <typename Run> std::string Traced(Run run) {
    SetDebugMode(true);
    ::testing::internal::CaptureStderr();
    run();
    std::string trace = ::testing::internal::GetCapturedStderr();
    SetDebugMode(false);
    return trace;
}

} // namespace qzutest
