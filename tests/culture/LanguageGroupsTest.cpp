// The machine's language groups as the Windows layer enumerates them.
#include "CultureFixture.h"

#include "win/locale.h"

namespace qzutest {
namespace {

// Seen gathers what the callback receives: each group id with its flags, and each name. stopAtOnce
// makes the callback return false.
struct Seen {
    std::vector<std::pair<win::LGRPID, win::DWORD>> groups;
    std::vector<std::string> names;
    bool stopAtOnce = false;
};

// Record has the callback's shape. The last argument carries a pointer to Seen cast to intptr_t.
// Returning 0 asks the enumeration to stop.
win::BOOL Record(win::LGRPID group, const char*, const char* name, win::DWORD flags,
                 intptr_t param) {
    auto* seen = reinterpret_cast<Seen*>(param);
    seen->groups.emplace_back(group, flags);
    seen->names.emplace_back(name);
    return seen->stopAtOnce ? 0 : 1;
}

TEST(EnumSystemLanguageGroups, ReportsEverySupportedGroupAndWhichAreInstalled) {
    TestMachine machine(MachineProfile(WINDOWS_XP, {1, 7, 10}));

    Seen supported;
    // LGRPID_SUPPORTED reports every group the machine knows, installed or not.
    ASSERT_TRUE(win::EnumSystemLanguageGroupsA(&Record, win::LGRPID_SUPPORTED,
                                               reinterpret_cast<intptr_t>(&supported)));
    // With groups 1, 7 and 10 installed, all 17 supported groups are still reported.
    ASSERT_EQ(supported.groups.size(), 17u);
    for (win::LGRPID group = 1; group <= 17; ++group) {
        bool installed = group == 1 || group == 7 || group == 10;
        // Indexing by group - 1 needs the groups in ascending order from 1 to 17. The installed
        // ones carry LGRPID_INSTALLED and the rest carry LGRPID_SUPPORTED.
        EXPECT_EQ(supported.groups[group - 1],
                  std::make_pair(group, installed ? win::LGRPID_INSTALLED : win::LGRPID_SUPPORTED));
    }
    // Index 6 is group 7, named "Japanese".
    EXPECT_EQ(supported.names[6], "Japanese");

    Seen installed;
    ASSERT_TRUE(win::EnumSystemLanguageGroupsA(&Record, win::LGRPID_INSTALLED,
                                               reinterpret_cast<intptr_t>(&installed)));
    using Pair = std::pair<win::LGRPID, win::DWORD>;
    // LGRPID_INSTALLED reports only the installed groups, in ascending order.
    EXPECT_EQ(installed.groups, (std::vector<Pair>{{1, win::LGRPID_INSTALLED},
                                                   {7, win::LGRPID_INSTALLED},
                                                   {10, win::LGRPID_INSTALLED}}));
}

TEST(EnumSystemLanguageGroups, StopsOnFalseAndRejectsBadArguments) {
    TestMachine machine(MachineProfile(WINDOWS_XP, {}));
    Seen seen;
    seen.stopAtOnce = true;
    // Stopping early still counts as success, and the callback ran once.
    EXPECT_TRUE(win::EnumSystemLanguageGroupsA(&Record, win::LGRPID_SUPPORTED,
                                               reinterpret_cast<intptr_t>(&seen)));
    EXPECT_EQ(seen.groups.size(), 1u);

    // Flags 0, 3 and 4 are rejected with ERROR_INVALID_FLAGS, before any callback is made.
    for (win::DWORD flags : {0u, 3u, 4u}) {
        EXPECT_FALSE(win::EnumSystemLanguageGroupsA(&Record, flags, 0)) << flags;
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_FLAGS) << flags;
    }
    // A null callback is rejected with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(win::EnumSystemLanguageGroupsA(nullptr, win::LGRPID_SUPPORTED, 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

} // namespace
} // namespace qzutest
