/*
 * Reports language groups to a caller's callback, each numbered by its position in the name table
 * starting at 1. Either every group is reported, or only those whose number appears in the machine
 * profile's installed list.
 */
#include "win/locale.h"

#include "win/machine/machine.h"

#include <algorithm>
#include <cstdio>

namespace win {
namespace {

constexpr const char* kGroupNames[] = {"Western Europe and United States",
                                       "Central Europe",
                                       "Baltic",
                                       "Greek",
                                       "Cyrillic",
                                       "Turkic",
                                       "Japanese",
                                       "Korean",
                                       "Traditional Chinese",
                                       "Simplified Chinese",
                                       "Thai",
                                       "Hebrew",
                                       "Arabic",
                                       "Vietnamese",
                                       "Indic",
                                       "Georgian",
                                       "Armenian"};

} // namespace

BOOL EnumSystemLanguageGroupsA(LANGUAGEGROUP_ENUMPROCA proc, DWORD flags, intptr_t param) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags != LGRPID_INSTALLED && flags != LGRPID_SUPPORTED) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    auto machine = machine::Current();
    const auto& installed = machine->profile.windows.languageGroupsInstalled;
    // The first name is group 1 and the seventeenth is group 17.
    LGRPID group = 1;
    for (const char* name : kGroupNames) {
        bool isInstalled = std::find(installed.begin(), installed.end(), static_cast<int>(group)) !=
                           installed.end();
        if (isInstalled || flags == LGRPID_SUPPORTED) {
            char id[8];
            // The number is unpadded lowercase hex, so group 10 gives "a" and group 17 gives "11".
            std::snprintf(id, sizeof id, "%x", group);
            // A FALSE from the callback ends the enumeration early, and the call still succeeds.
            if (!proc(group, id, name, isInstalled ? LGRPID_INSTALLED : LGRPID_SUPPORTED, param))
                break;
        }
        ++group;
    }
    SetLastError(ERROR_SUCCESS);
    return 1;
}

} // namespace win
