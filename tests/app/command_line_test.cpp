/*
 * Checks two startup probes against global state. Parameterized cases pass a command line to
 * CheckArguments and compare the launch type, the header-check flag and the debug mode it leaves
 * behind. One more test reads the trace lines the options log. Browser cases build Internet
 * Explorer registry values on a test machine and compare the major version that
 * GetInternetExplorerVersion returns. Because the state is global, each case presets it and turns
 * debug mode off again afterwards.
 */
#include "app/BrowserVersion.h"
#include "app/CommandLine.h"
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "util/DebugTrace.h"

#include <gtest/gtest.h>

namespace {

struct ArgumentCase {
    const char* line;
    int launchType;
    int noFwCheck;
    bool debug;
};

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, SetLaunchTypeChecksAndDebug) {
    const ArgumentCase& c = GetParam();
    // The sentinels 99 and 7 prove CheckArguments writes both fields itself, since the empty line
    // must bring them to 1 and 0.
    g_UpdaterInfo.launch_type = 99;
    g_UpdaterInfo.m_bNoFwCheck = 7;
    // Debug starts on, so an expected false, as for the empty line, shows the parser also clears
    // it.
    SetDebugMode(true);
    ::testing::internal::CaptureStderr();
    CheckArguments(c.line);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_UpdaterInfo.launch_type, c.launchType) << c.line;
    EXPECT_EQ(g_UpdaterInfo.m_bNoFwCheck, c.noFwCheck) << c.line;
    EXPECT_EQ(IsDebugMode(), c.debug) << c.line;
    SetDebugMode(false);
}

// The cases expect option names to match in any letter case, anywhere in the line, as "x-debugx"
// shows, but not after a slash. -test gives 4 in either order with -iclean, while -iclean alone
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Arguments,
    ::testing::Values(ArgumentCase{"", 1, 0, false}, ArgumentCase{"-debug -test", 4, 0, true},
                      ArgumentCase{"-DEBUG -TEST", 4, 0, true},
                      ArgumentCase{"-ICLEAN -TEST", 4, 0, false},
                      ArgumentCase{"-test -iclean", 4, 0, false},
                      ArgumentCase{"-iClean", 0, 0, false}, ArgumentCase{"-NoFwCheck", 1, 1, false},
                      ArgumentCase{"-ERROR42", 1, 0, true}, ArgumentCase{"-HELP", 2, 0, false},
                      ArgumentCase{"-help-iclean", 2, 0, false},
                      ArgumentCase{"-SERIAL", 1, 0, false}, ArgumentCase{"x-debugx", 1, 0, true},
                      ArgumentCase{"/debug test", 1, 0, false}));

TEST(Arguments, LogLinesNameTheOptions) {
    ::testing::internal::CaptureStderr();
    CheckArguments("-debug -nofwcheck -iclean -test -serial");
    std::string log = ::testing::internal::GetCapturedStderr();
    // The line holds -debug, so debug mode is turned off for the tests that follow.
    SetDebugMode(false);
    for (const char* line : {"DriverUtility--CheckArguments: Launch in debug mode\n",
                             "DriverUtility--CheckArguments: No firmware header check\n",
                             "DriverUtility--CheckArguments: Launch from runOnce\n",
                             "DriverUtility--CheckArguments: Launch TEST mode\n",
                             "DriverUtility--CheckArguments: Launch from cmdLine\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

struct BrowserCase {
    const char* name;
    const char* svcVersion; // nullptr: value absent
    const char* version;
    int expected;
};

class BrowserProbe : public ::testing::TestWithParam<BrowserCase> {};

TEST_P(BrowserProbe, ReadsTheMajorVersion) {
    const BrowserCase& c = GetParam();
    auto profile = qzutest::BaseProfile();
    auto& key = profile["registry"]["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer"];
    // An empty object keeps the key present with no values, unlike MissingKeyGivesMinusOne, which
    // removes the key.
    key = nlohmann::json::object();
    if (c.svcVersion)
        key["svcVersion"] = c.svcVersion;
    if (c.version)
        key["Version"] = c.version;
    qzutest::TestMachine machine(profile);
    EXPECT_EQ(GetInternetExplorerVersion(), c.expected);
}

// svcVersion wins over Version when set ("Eleven" gives 11, not 9), and an empty one falls back to
// Version. Text without a dot, or starting with one, gives -1.
INSTANTIATE_TEST_SUITE_P(
    Registry, BrowserProbe,
    ::testing::Values(BrowserCase{"Eleven", "11.0.9600.19180", "9.11.9600.19180", 11},
                      BrowserCase{"EmptySvcVersionFallsBack", "", "9.0.8112.16421", 9},
                      BrowserCase{"OnlyVersion", nullptr, "8.0.6001.18702", 8},
                      BrowserCase{"Neither", nullptr, nullptr, -1},
                      BrowserCase{"NoDot", "11", nullptr, -1},
                      BrowserCase{"LeadingDot", ".11", nullptr, -1},
                      BrowserCase{"Seven", nullptr, "7.0.5730.13", 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BrowserProbe, MissingKeyGivesMinusOne) {
    auto profile = qzutest::BaseProfile();
    profile["registry"].erase("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer");
    qzutest::TestMachine machine(profile);
    EXPECT_EQ(GetInternetExplorerVersion(), -1);
}

} // namespace
