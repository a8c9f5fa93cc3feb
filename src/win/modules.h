#pragma once
// Modules (ELF shared objects under their Windows names) and their compiled-in resources.
#include "win/types.h"

#include <string>

namespace win {

using FARPROC = void*;

struct ResourceInfo;
using HRSRC = const ResourceInfo*;
using HGLOBAL = const ResourceInfo*;

/// Resource type names as the program uses them.
inline constexpr const char* RT_HTML = "HTML";
inline constexpr const char* RT_BIN = "BIN";

/// Makes `resources` (a GResource of the program itself) the resource table of the program
/// module. Called once at start, before any resource lookup.
void SetProgramResources(void* resources);

/// Loads a module by Windows path ("Kernel32.dll" names the system's own module); null with
/// ERROR_MOD_NOT_FOUND or the loader's error.
HMODULE LoadLibraryA(const std::string& path);
/// Address of an export; null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
/// Null name: the program's own module. Otherwise a loaded module by file name.
HMODULE GetModuleHandleA(const char* name);
/// Windows path of a module's file (the program for null); returns its length, 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, std::string& path, DWORD size);

/// Finds resource `id` of `type` in the module (null: the program); null when missing.
HRSRC FindResourceA(HMODULE module, int id, const char* type);
/// The same for a resource with a name instead of a number (exact case, as stored).
HRSRC FindResourceA(HMODULE module, const std::string& name, const char* type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

/// String `id` of the module's string table (UTF-8); returns its length in bytes, 0 when the
/// id is missing.
int LoadStringA(HMODULE module, unsigned id, std::string& text);

struct VS_FIXEDFILEINFO {
    DWORD dwSignature = 0xFEEF04BD;
    DWORD dwStrucVersion = 0x00010000;
    DWORD dwFileVersionMS = 0;
    DWORD dwFileVersionLS = 0;
    DWORD dwProductVersionMS = 0;
    DWORD dwProductVersionLS = 0;
    DWORD dwFileFlagsMask = 0x3F;
    DWORD dwFileFlags = 0;
    DWORD dwFileOS = 0x40004;
    DWORD dwFileType = 1;
    DWORD dwFileSubtype = 0;
    DWORD dwFileDateMS = 0;
    DWORD dwFileDateLS = 0;
};

/// Size of the version record of a module file; 0 when it has none.
DWORD GetFileVersionInfoSizeA(const std::string& file, DWORD* handle);
BOOL GetFileVersionInfoA(const std::string& file, DWORD handle, DWORD size, void* data);
/// Looks up "\", "\VarFileInfo\Translation" or "\StringFileInfo\<lang><codepage>\<name>".
BOOL VerQueryValueA(const void* block, const std::string& subBlock, void** value, unsigned* size);

} // namespace win
