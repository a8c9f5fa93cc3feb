#pragma once
// National language support: the language groups of the machine.
#include "win/types.h"

#include <cstdint>

namespace win {

using LGRPID = DWORD;

/// Enumeration flags, and the state each enumerated group is reported with.
constexpr DWORD LGRPID_INSTALLED = 0x1;
constexpr DWORD LGRPID_SUPPORTED = 0x2;

constexpr DWORD ERROR_INVALID_FLAGS = 1004;

/// Called once per group with its number, its number as hexadecimal text, its English name, its
/// state (LGRPID_INSTALLED or LGRPID_SUPPORTED) and the caller's parameter; FALSE stops.
using LANGUAGEGROUP_ENUMPROCA = BOOL (*)(LGRPID group, const char* groupId, const char* name,
                                         DWORD flags, intptr_t param);

/// Enumerates the groups 1 to 17 (all supported; installed are those of the machine profile's
/// list): every group with LGRPID_SUPPORTED, only installed ones with LGRPID_INSTALLED. FALSE with
/// ERROR_INVALID_PARAMETER for a null callback, ERROR_INVALID_FLAGS for any other flags.
BOOL EnumSystemLanguageGroupsA(LANGUAGEGROUP_ENUMPROCA proc, DWORD flags, intptr_t param);

} // namespace win
