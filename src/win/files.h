#pragma once
// Files and folders by Windows path.
#include "win/types.h"

#include <cstdint>
#include <string>

namespace win {

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

/// Our own security record: the program passes none, or asks for a folder only its user may use.
struct SECURITY_ATTRIBUTES {
    bool ownerOnly = false;
    bool inheritHandle = false;
};

/// A C runtime stream opened with Windows modes: "t" (default) translates CR LF on read and
/// LF to CR LF on write, "b" is binary, "c" commits to the disk on flush.
struct FILE;

/// Opens a file; null with the Windows error (2, 3, 5, ...) on failure.
FILE* fopen(const std::string& path, const char* mode);
int fclose(FILE* f);
size_t fread(void* buffer, size_t size, size_t count, FILE* f);
size_t fwrite(const void* data, size_t size, size_t count, FILE* f);
/// Reads one line of at most n-1 characters; null at the end of the file.
char* fgets(char* buffer, int n, FILE* f);
int fputs(const char* text, FILE* f);
int fseek(FILE* f, int64_t offset, int origin);
int64_t ftell(FILE* f);
/// Flushes; with the commit mode the data also reaches the disk.
int fflush(FILE* f);
int feof(FILE* f);

BOOL CreateDirectoryA(const std::string& path, const SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryA(const std::string& path);
BOOL DeleteFileA(const std::string& path);
BOOL CopyFileA(const std::string& from, const std::string& to, BOOL failIfExists);
BOOL MoveFileA(const std::string& from, const std::string& to);
DWORD GetFileAttributesA(const std::string& path);
BOOL SetFileAttributesA(const std::string& path, DWORD attributes);

/// True when the path is a real folder (not a link) owned by the current user that no group or
/// other user may write to.
bool IsPrivateDirectory(const std::string& path);

/// The Windows folder ("C:\Windows") into `buffer`; returns its length, 0 when it cannot be read.
DWORD GetWindowsDirectoryA(std::string& buffer, DWORD size);

/// Bit n set: drive letter 'A'+n is assigned.
DWORD GetLogicalDrives();

/// The roots of the assigned drives ("C:\", then a zero, each; one more zero at the end) into
/// `buffer` of `size` characters. Returns the length without the last zero; when they do not fit,
/// the size needed (last zero included) and nothing written.
DWORD GetLogicalDriveStringsA(DWORD size, char* buffer);

} // namespace win
