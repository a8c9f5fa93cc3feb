/*
 * Sets up the work folder and reads and writes whole files. BuildFoldersPath must run before code
 * that uses the folder fields of g_UpdaterInfo, and it relies on MakePrivateFolder. Both
 * writeMemoryToFile overloads share the WriteFile template, which opens, checks the written count,
 * flushes and closes; each overload passes in its own writer and a unit converter for the log.
 * readFileToMemory returns a malloc buffer, which ReadFileToString copies and frees.
 * GetProductVersion keeps its first nonempty answer under a mutex.
 */
#include "util/Files.h"

#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"
#include "win/environment.h"
#include "win/files.h"
#include "win/modules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const char* const kModule = "VaroRezizuruv";

// The named environment variable's value with the work folder name and a trailing backslash
// appended; snprintf cuts a longer path to fit the buffer.
std::string WorkFolderUnder(const char* variable) {
    char path[win::MAX_PATH * 2];
    std::snprintf(path, sizeof path, "%s\\QelvariZODUrizavu\\", win::GetEnv(variable).c_str());
    return path;
}

std::string SubFolder(const std::string& base, const char* name) {
    char path[win::MAX_PATH * 2];
    std::snprintf(path, sizeof path, "%s\\%s", base.c_str(), name);
    return path;
}

// A path whose first letter is c or C is opened without commit. `write` returns the count fwrite
// reported, which is compared with `size`; `countUnit` only converts sizes for the log lines. A
// failed flush is only logged.
template <class Writer>
int WriteFile(const char* path, long size, int commit, long (*countUnit)(long), Writer write) {
    if (path && (path[0] == 'c' || path[0] == 'C'))
        commit = 0;
    win::FILE* f = win::fopen(path, commit ? "wbc" : "wb");
    if (!f) {
        DebugTrace("----> writeMemoryToFile: file '%s' (%ld bytes) could not be opened for writing",
                   path, size);
        return 0;
    }
    long written = write(f);
    if (written < size) {
        DebugTrace("----> writeMemoryToFile: file '%s' (%ld bytes) could not be written to. %ld "
                   "bytes written.",
                   path, countUnit(size), written);
        win::fclose(f);
        return 0;
    }
    if (win::fflush(f) != 0)
        DebugTrace("Content NOT flushed successfully, trying to close file anyway.");
    else
        DebugTrace("Content flushed%s.", commit ? " to disk" : "");
    if (win::fclose(f) != 0) {
        DebugTrace(
            "----> writeMemoryToFile: file '%s' (%ld bytes) could not be closed after writing",
            path, countUnit(size));
        return 0;
    }
    DebugTrace("----> writeMemoryToFile: file '%s' (%ld bytes) written successfully.", path,
               countUnit(size));
    return 1;
}

// Unit converters for the log: bytes stay bytes, and a UTF-16 length of 10 is logged as 20 bytes.
long Bytes(long n) {
    return n;
}
long Utf16Bytes(long n) {
    return n * 2;
}

// Cache of GetProductVersion; it stays empty until a query succeeds, so failed calls are retried.
std::mutex g_versionMutex;
std::string g_productVersion;

} // namespace

bool MakePrivateFolder(const std::string& path) {
    win::SECURITY_ATTRIBUTES ownerOnly;
    ownerOnly.ownerOnly = true;
    // An existing folder goes on to the privacy check; any other creation error fails at once.
    bool created = win::CreateDirectoryA(path, &ownerOnly) != 0;
    if (!created && win::GetLastError() != win::ERROR_ALREADY_EXISTS)
        return false;
    // Runs for a newly created folder too, so a folder that existed before is accepted only if it
    // passes win::IsPrivateDirectory.
    if (!win::IsPrivateDirectory(path)) {
        DebugTrace("%s--%s: %s is not a private folder of this user.\n", kModule,
                   "MakePrivateFolder", path.c_str());
        return false;
    }
    return true;
}

int BuildFoldersPath() {
    UpdaterInfo& info = g_UpdaterInfo;
    // The folder under TEMP is tried first, then the one under SystemDrive. When both fail, the
    // function returns 0 with m_strTmpPath left at the second path.
    info.m_strTmpPath = WorkFolderUnder("TEMP");
    if (!MakePrivateFolder(info.m_strTmpPath)) {
        info.m_strTmpPath = WorkFolderUnder("SystemDrive");
        if (!MakePrivateFolder(info.m_strTmpPath)) {
            DebugTrace("%s--%s: Failed to create TMP folder.\n", kModule, "BuildFoldersPath");
            return 0;
        }
    }
    if (IsDebugMode()) {
        info.m_strCssPath = SubFolder(info.m_strTmpPath, "CSS");
        info.m_strJsPath = SubFolder(info.m_strTmpPath, "JS");
        info.m_strImgPath = SubFolder(info.m_strTmpPath, "IMG");
        // The debug subfolders get default security, and a failed creation is not checked.
        for (const std::string* folder :
             {&info.m_strCssPath, &info.m_strJsPath, &info.m_strImgPath})
            win::CreateDirectoryA(*folder, nullptr);
    }
    std::string windows;
    if (win::GetWindowsDirectoryA(windows, win::MAX_PATH) != 0)
        info.m_strSystemRoot = windows.substr(0, 3);
    else
        info.m_strSystemRoot = "C:\\";
    return 1;
}

bool isFileExist(const std::string& path) {
    DebugTrace("isFileExist(%s)\r\n", path.c_str());
    win::DWORD attributes = win::GetFileAttributesA(path);
    DebugTrace("GetFileAttributes = %d (0x%x)\r\n", static_cast<int>(attributes), attributes);
    // A folder does not count as a file here, and a path that cannot be queried gives false.
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
           !(attributes & win::FILE_ATTRIBUTE_DIRECTORY);
}

int writeMemoryToFile(const char* path, const void* data, long size, int commit) {
    // Null pointers and a size of zero or less are refused before any file is opened.
    if (!path || !data || size <= 0) {
        DebugTrace("----> writeMemoryToFile: one of the params is NULL");
        return 0;
    }
    return WriteFile(path, size, commit, Bytes, [&](win::FILE* f) {
        return static_cast<long>(win::fwrite(data, 1, static_cast<size_t>(size), f));
    });
}

int writeMemoryToFile(const char* path, const char16_t* text, long length, int commit) {
    if (!path || !text || length <= 0) {
        DebugTrace("----> writeMemoryToFile: one of the params is NULL");
        return 0;
    }
    std::vector<unsigned char> bytes;
    long characters = 0;
    // Stops at `length` or at a zero character. Each character goes out low byte first, so 0x00E9
    // becomes E9 00 on any platform.
    for (; characters < length && text[characters] != 0; ++characters) {
        bytes.push_back(static_cast<unsigned char>(text[characters] & 0xFF));
        bytes.push_back(static_cast<unsigned char>(text[characters] >> 8));
    }
    return WriteFile(path, length, commit, Utf16Bytes, [&](win::FILE* f) {
        return static_cast<long>(win::fwrite(bytes.data(), 2, static_cast<size_t>(characters), f));
    });
}

char* readFileToMemory(const char* path, long* size) {
    *size = 0;
    win::FILE* f = win::fopen(path ? path : "", "rb");
    if (!f) {
        DebugTrace("ERROR: readFileToMemory: couldn't open file '%s'\n", path);
        return nullptr;
    }
    // Each later failure closes the file and resets `size` to 0 before returning null.
    auto fail = [&](const char* message) -> char* {
        DebugTrace(message, path);
        win::fclose(f);
        *size = 0;
        return nullptr;
    };
    if (win::fseek(f, 0, SEEK_END) != 0)
        return fail("ERROR: readFileToMemory: couldn't seek file '%s'\n");
    long length = static_cast<long>(win::ftell(f));
    if (length < 0 || win::fseek(f, 0, SEEK_SET) != 0)
        return fail("ERROR: readFileToMemory: couldn't reset file '%s'\n");
    // An empty file still gives a valid buffer.
    char* buffer = static_cast<char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (!buffer)
        return fail("ERROR: readFileToMemory: couldn't allocate mem \n");
    // `size` gets the bytes actually read, which may be fewer than ftell reported; the buffer is
    // kept either way, and the caller frees it.
    long got = static_cast<long>(win::fread(buffer, 1, static_cast<size_t>(length), f));
    if (got != length)
        DebugTrace("WARNING: readFileToMemory: num bytes read differs from reported file size (but "
                   "returning "
                   "the buffer anyway)\n");
    win::fclose(f);
    *size = got;
    return buffer;
}

std::string ReadFileToString(const std::string& path) {
    long size = 0;
    char* buffer = readFileToMemory(path.c_str(), &size);
    if (!buffer)
        return "";
    // Built from the length, not from a zero, so bytes after an embedded zero are kept.
    std::string text(buffer, static_cast<size_t>(size));
    std::free(buffer);
    return text;
}

std::string GetProductVersion(win::HMODULE module) {
    std::lock_guard lock(g_versionMutex);
    // The lock is held for the whole query, so concurrent first callers wait and then share one
    // result.
    if (!g_productVersion.empty())
        return g_productVersion;
    std::string file;
    win::GetModuleFileNameA(module, file, win::MAX_PATH);
    win::DWORD handle = 0;
    win::DWORD size = win::GetFileVersionInfoSizeA(file, &handle);
    if (size == 0)
        return g_productVersion;
    std::vector<char> block(size);
    if (!win::GetFileVersionInfoA(file, handle, size, block.data()))
        return g_productVersion;
    void* value = nullptr;
    unsigned length = 0;
    char query[64] = "\\StringFileInfo\\00000000\\ProductVersion";
    // The first translation gives the language and code page as two 16-bit words, printed as eight
    // hex digits; without one, the query keeps 00000000.
    if (win::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) &&
        length >= 4) {
        auto* pair = static_cast<const win::WORD*>(value);
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\ProductVersion", pair[0],
                      pair[1]);
    }
    if (win::VerQueryValueA(block.data(), query, &value, &length) && length > 0) {
        g_productVersion = static_cast<const char*>(value);
    } else if (win::VerQueryValueA(block.data(), "\\", &value, &length) && value) {
        auto* fixed = static_cast<const win::VS_FIXEDFILEINFO*>(value);
        char text[64];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d",
                      static_cast<int>(fixed->dwFileVersionMS >> 16),
                      static_cast<int>(fixed->dwFileVersionMS & 0xFFFF),
                      static_cast<int>(fixed->dwFileVersionLS >> 16),
                      static_cast<int>(fixed->dwFileVersionLS & 0xFFFF));
        g_productVersion = text;
    }
    return g_productVersion;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    // Text mode stores each line feed as CR LF.
    win::FILE* file = win::fopen(path, "wt");
    if (!file)
        return false;
    bool written = win::fputs(text.c_str(), file) >= 0;
    return win::fclose(file) == 0 && written;
}
