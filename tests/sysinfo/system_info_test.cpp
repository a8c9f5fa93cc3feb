/*
 * Tests SystemInfo::CollectSystemInfo on simulated machines. Each case edits the windows section
 * of BaseProfile, builds a TestMachine, collects, and checks the version code or the bitness
 * flags. The last test shows that a second collection keeps what the first one found.
 */
#include "support/TestMachine.h"
#include "sysinfo/SystemInfo.h"

#include <gtest/gtest.h>

namespace {

// One table row: the profile values to set and the version code expected from them.
struct VersionCase {
    const char* name;
    int major, minor, productType;
    const char* architecture;
    bool serverR2;
    int suiteMask;
    int expected;
};

const VersionCase kVersions[] = {
    {"Windows2000", 5, 0, 1, "x86", false, 0, 0},
    {"WindowsXP", 5, 1, 1, "x86", false, 0, 1},
    {"XPProfessionalX64", 5, 2, 1, "x64", false, 0, 1},
    {"Server2003OnX86Workstation", 5, 2, 1, "x86", false, 0, 2},
    {"Server2003X64", 5, 2, 3, "x64", false, 0, 2},
    {"Server2003R2", 5, 2, 1, "x64", true, 0, 2},
    {"StorageServer2003", 5, 2, 1, "x64", false, 0x2000, 2},
    {"HomeServer", 5, 2, 1, "x64", false, 0x8000, 2},
    {"Vista", 6, 0, 1, "x64", false, 0, 3},
    {"Server2008", 6, 0, 3, "x64", false, 0, 4},
    {"Windows7", 6, 1, 1, "x64", false, 0, 6},
    {"Server2008R2", 6, 1, 3, "x64", false, 0, 5},
    {"Windows8", 6, 2, 1, "x64", false, 0, 8},
    {"Server2012", 6, 2, 2, "x64", false, 0, 7},
    {"Windows81", 6, 3, 1, "x64", false, 0, 10},
    {"Server2012R2", 6, 3, 3, "x64", false, 0, 9},
    {"Version64", 6, 4, 1, "x64", false, 0, 0},
    {"Windows10", 10, 0, 1, "x64", false, 0, 0},
    {"NT4", 4, 0, 1, "x86", false, 0, 0},
};

class VersionTable : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTable, GivesTheVersionCode) {
    const VersionCase& c = GetParam();
    auto profile = qzutest::BaseProfile();
    auto& w = profile["windows"];
    w["major"] = c.major;
    w["minor"] = c.minor;
    w["product_type"] = c.productType;
    w["architecture"] = c.architecture;
    w["server_r2"] = c.serverR2;
    w["suite_mask"] = c.suiteMask;
    // wow64 follows the architecture, so an x64 profile behaves as a 32-bit process on a 64-bit
    // system.
    w["wow64"] = std::string(c.architecture) == "x64";
    qzutest::TestMachine machine(profile);
    SystemInfo info;
    // Collection reports 1 even where the version code comes out as 0.
    EXPECT_EQ(info.CollectSystemInfo(), 1);
    EXPECT_EQ(info.m_iWindowsVersion, c.expected);
    EXPECT_TRUE(info.m_bCollected);
}

INSTANTIATE_TEST_SUITE_P(Windows, VersionTable, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemInfo, NonNtPlatformLeavesCodeZero) {
    auto profile = qzutest::BaseProfile();
    // A platform id other than the base profile's leaves the version code at 0.
    profile["windows"]["platform_id"] = 1;
    qzutest::TestMachine machine(profile);
    SystemInfo info;
    info.CollectSystemInfo();
    EXPECT_EQ(info.m_iWindowsVersion, 0);
}

struct BitnessCase {
    const char* name;
    bool wow64;
    bool hasIsWow64Process;
    bool longMode;
    int expectWow64;
    int expect64BitProcessor;
};

// E.g. SystemWithoutIsWow64Process: wow64 is true but, without the function, m_bIsWow64 stays 0,
// while long mode still sets the 64-bit processor flag.
class Bitness : public ::testing::TestWithParam<BitnessCase> {};

TEST_P(Bitness, FlagsFollowTheSystemAndTheProcessor) {
    const BitnessCase& c = GetParam();
    auto profile = qzutest::BaseProfile();
    profile["windows"]["wow64"] = c.wow64;
    profile["windows"]["architecture"] = c.wow64 ? "x64" : "x86";
    profile["windows"]["has_is_wow64_process"] = c.hasIsWow64Process;
    profile["windows"]["long_mode"] = c.longMode;
    qzutest::TestMachine machine(profile);
    SystemInfo info;
    info.CollectSystemInfo();
    EXPECT_EQ(info.m_bIsWow64, c.expectWow64);
    EXPECT_EQ(info.m_bIs64BitProcessor, c.expect64BitProcessor);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, Bitness,
    ::testing::Values(BitnessCase{"Wow64OnWindows7", true, true, true, 1, 1},
                      BitnessCase{"Win32On64BitCapableProcessor", false, true, true, 0, 1},
                      BitnessCase{"OldProcessor", false, true, false, 0, 0},
                      BitnessCase{"SystemWithoutIsWow64Process", true, false, true, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The Windows 7 machine is gone before the XP one is built, so a second collection that reread the
// machine would see 5.1.
TEST(SystemInfo, CollectsOnlyOnce) {
    SystemInfo info;
    {
        qzutest::TestMachine windows7;
        info.CollectSystemInfo();
    }
    auto xp = qzutest::BaseProfile();
    xp["windows"]["minor"] = 1;
    xp["windows"]["major"] = 5;
    qzutest::TestMachine machine(xp);
    info.CollectSystemInfo();
    // Expecting WINDOWS_7 rather than XP's code shows that the first collection's results stay.
    EXPECT_EQ(info.m_iWindowsVersion, WINDOWS_7);
}

} // namespace
