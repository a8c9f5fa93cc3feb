#pragma once
// The machine's registry through the Windows calls.
#include "win/types.h"

#include <string>

namespace win {

struct RegKey;
using HKEY = RegKey*;

extern HKEY const HKEY_CLASSES_ROOT;
extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;
extern HKEY const HKEY_USERS;

constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

/// Opens an existing key (one with keys below it included; an empty sub-key opens `root` again;
/// one trailing backslash is ignored); ERROR_FILE_NOT_FOUND when missing, ERROR_ACCESS_DENIED
/// when a non-administrator asks to write outside HKEY_CURRENT_USER.
LONG RegOpenKeyExA(HKEY root, const std::string& subKey, DWORD options, DWORD access, HKEY* result);
/// Opens a key, creating it and the keys above it when missing; ERROR_INVALID_PARAMETER for an
/// empty key name inside `subKey`.
LONG RegCreateKeyExA(HKEY root, const std::string& subKey, DWORD access, HKEY* result);
/// Reads a value. With `data` null only `size` is set; a too small buffer gives ERROR_MORE_DATA
/// and the needed size.
LONG RegQueryValueExA(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExA(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD size);
/// Deletes a value; ERROR_FILE_NOT_FOUND when the key has no such value.
LONG RegDeleteValueA(HKEY key, const std::string& name);
LONG RegCloseKey(HKEY key);

} // namespace win
