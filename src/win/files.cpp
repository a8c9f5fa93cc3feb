/*
 * Gives Windows-style file calls over POSIX. Each Windows path is mapped with ToHostPath, and host
 * errno values become Windows error codes through SetLastError. The FILE wrapper around a
 * std::FILE adds text-mode CR LF translation and a commit mode in which fflush also syncs to disk.
 * The machine's profile supplies the Windows directory and the assigned drive letters.
 */
#include "win/files.h"

#include "win/machine/machine.h"
#include "win/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace win {

// Created only by fopen and freed only by fclose, which also closes `stream`. Text mode is the
// default unless the mode says 'b'. `commit` comes from 'c'.
struct FILE {
    std::FILE* stream = nullptr;
    bool text = true;
    bool commit = false;
};

namespace {

// Any errno not listed becomes ERROR_WRITE_FAULT.
DWORD FromErrno(int e) {
    switch (e) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
        return ERROR_INVALID_NAME;
    default:
        return ERROR_WRITE_FAULT;
    }
}

// A missing parent folder is "path not found" on Windows, a missing leaf "file not found".
DWORD MissingError(const std::string& host) {
    // Example: for "/x/missing/a.txt" with /x/missing absent, the result is path not found. A bare
    // name has an empty parent, so it gives file not found.
    fs::path parent = fs::path(host).parent_path();
    std::error_code ec;
    if (!parent.empty() && !fs::is_directory(parent, ec))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

// An empty result means the path could not be mapped. Callers acting on a link itself pass
// LastLink::Keep so the final component is not followed.
std::string HostOrFail(const std::string& path, LastLink last = LastLink::Follow) {
    std::string host = ToHostPath(path, last);
    if (host.empty())
        SetLastError(ERROR_PATH_NOT_FOUND);
    return host;
}

BOOL Fail(int e, const std::string& host) {
    // Always returns 0 so callers can return its result directly.
    SetLastError(e == ENOENT ? MissingError(host) : FromErrno(e));
    return 0;
}

BOOL Ok() {
    SetLastError(ERROR_SUCCESS);
    return 1;
}

} // namespace

FILE* fopen(const std::string& path, const char* mode) {
    std::string host = HostOrFail(path);
    if (host.empty())
        return nullptr;
    std::string cmode;
    bool text = true;
    bool commit = false;
    // The letters b, t, c and n are consumed here; the rest go to std::fopen. "rbc" opens with
    // "r", binary, with commit.
    for (const char* m = mode; *m; ++m) {
        switch (*m) {
        case 'b':
            text = false;
            break;
        case 't':
            text = true;
            break;
        case 'c':
            commit = true;
            break;
        case 'n':
            break;
        default:
            cmode += *m;
        }
    }
    std::FILE* s = std::fopen(host.c_str(), cmode.c_str());
    if (!s) {
        Fail(errno, host);
        return nullptr;
    }
    struct stat st {};
    // std::fopen can open a directory for reading on POSIX. Such a stream is closed again and
    // reported as access denied.
    if (::fstat(::fileno(s), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(s);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return new FILE{s, text, commit};
}

int fclose(FILE* f) {
    if (!f)
        return EOF;
    int rc = std::fclose(f->stream);
    delete f;
    return rc;
}

size_t fread(void* buffer, size_t size, size_t count, FILE* f) {
    if (!f || size == 0)
        return 0;
    if (!f->text)
        return std::fread(buffer, size, count, f->stream);
    // Text mode: CR LF reads as LF.
    char* out = static_cast<char*>(buffer);
    // Text mode reads one byte at a time. A CR not followed by LF, or a CR at end of file, is
    // kept.
    size_t want = size * count;
    size_t got = 0;
    while (got < want) {
        int c = std::fgetc(f->stream);
        if (c == EOF)
            break;
        if (c == '\r') {
            int next = std::fgetc(f->stream);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, f->stream);
        }
        out[got++] = static_cast<char>(c);
    }
    // Whole items only: with size 4 and 6 bytes read, 1 item is reported and the extra 2 bytes are
    // consumed anyway.
    return got / size;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
    if (!f || size == 0)
        return 0;
    if (!f->text)
        return std::fwrite(data, size, count, f->stream);
    const char* in = static_cast<const char*>(data);
    size_t total = size * count;
    // Each LF is written as CR LF. On a failed put, the count is the number of items whose bytes
    // all went out before byte i.
    for (size_t i = 0; i < total; ++i) {
        if (in[i] == '\n' && std::fputc('\r', f->stream) == EOF)
            return i / size;
        if (std::fputc(in[i], f->stream) == EOF)
            return i / size;
    }
    return count;
}

char* fgets(char* buffer, int n, FILE* f) {
    if (!f || n <= 0)
        return nullptr;
    char* line = std::fgets(buffer, n, f->stream);
    if (!line || !f->text)
        return line;
    size_t len = std::strlen(line);
    // std::fgets stops after an LF, so a trailing CR LF collapses to LF.
    if (len >= 2 && line[len - 2] == '\r' && line[len - 1] == '\n') {
        line[len - 2] = '\n';
        line[len - 1] = '\0';
    } else if (len >= 1 && line[len - 1] == '\r') {
        // The buffer ended between CR and LF.
        int next = std::fgetc(f->stream);
        if (next == '\n')
            line[len - 1] = '\n';
        else if (next != EOF)
            std::ungetc(next, f->stream);
    }
    return line;
}

int fputs(const char* text, FILE* f) {
    size_t len = std::strlen(text);
    // Goes through fwrite, so text mode translates here too. Success compares bytes, since size is
    // 1.
    return fwrite(text, 1, len, f) == len ? 0 : EOF;
}

int fseek(FILE* f, int64_t offset, int origin) {
    // fseeko and ftello carry 64-bit offsets; in text mode, positions are host bytes with the CRs
    // counted.
    return f ? ::fseeko(f->stream, static_cast<off_t>(offset), origin) : -1;
}

int64_t ftell(FILE* f) {
    return f ? static_cast<int64_t>(::ftello(f->stream)) : -1;
}

int fflush(FILE* f) {
    if (!f)
        return EOF;
    if (std::fflush(f->stream) != 0)
        return EOF;
    // In commit mode, a flush also syncs the file descriptor, and a failed sync is reported as a
    // failed flush.
    if (f->commit && ::fsync(::fileno(f->stream)) != 0)
        return EOF;
    return 0;
}

int feof(FILE* f) {
    // A null file reports end of file.
    return f ? std::feof(f->stream) : 1;
}

BOOL CreateDirectoryA(const std::string& path, const SECURITY_ATTRIBUTES* security) {
    std::string host = HostOrFail(path, LastLink::Keep);
    if (host.empty())
        return 0;
    // ownerOnly asks for 0700, otherwise 0777; the process umask still narrows either one.
    mode_t mode = security && security->ownerOnly ? 0700 : 0777;
    if (::mkdir(host.c_str(), mode) != 0)
        return Fail(errno == ENOENT ? ENOTDIR : errno, host);
    return Ok();
}

BOOL RemoveDirectoryA(const std::string& path) {
    std::string host = HostOrFail(path, LastLink::Keep);
    if (host.empty())
        return 0;
    if (::rmdir(host.c_str()) != 0)
        return Fail(errno, host);
    return Ok();
}

BOOL DeleteFileA(const std::string& path) {
    std::string host = HostOrFail(path, LastLink::Keep);
    if (host.empty())
        return 0;
    struct stat st {};
    // lstat lets a link to a directory be unlinked like a file, while a real directory is refused.
    if (::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (::unlink(host.c_str()) != 0)
        return Fail(errno, host);
    return Ok();
}

BOOL CopyFileA(const std::string& from, const std::string& to, BOOL failIfExists) {
    std::string src = HostOrFail(from);
    // When the source cannot be mapped, the destination is not looked up, so the last error stays
    // the source's.
    std::string dst = src.empty() ? "" : HostOrFail(to);
    if (dst.empty())
        return 0;
    std::error_code ec;
    auto opt = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    if (failIfExists && fs::exists(dst, ec)) {
        SetLastError(ERROR_FILE_EXISTS);
        return 0;
    }
    if (!fs::copy_file(src, dst, opt, ec))
        return Fail(ec.value(), ec.value() == ENOENT && !fs::exists(src) ? src : dst);
    return Ok();
}

BOOL MoveFileA(const std::string& from, const std::string& to) {
    std::string src = HostOrFail(from, LastLink::Keep);
    std::string dst = src.empty() ? "" : HostOrFail(to, LastLink::Keep);
    if (dst.empty())
        return 0;
    struct stat st {};
    // lstat makes any existing destination block the move, a dangling link included, before rename
    // could replace it.
    if (::lstat(dst.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return 0;
    }
    if (std::rename(src.c_str(), dst.c_str()) != 0)
        return Fail(errno, src);
    return Ok();
}

DWORD GetFileAttributesA(const std::string& path) {
    std::string host = HostOrFail(path, LastLink::Keep);
    if (host.empty())
        return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0) {
        Fail(errno, host);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attrs = 0;
    // A link gets the reparse flag plus its target's directory and read-only bits. A dangling link
    // keeps its own mode.
    if (S_ISLNK(st.st_mode)) {
        attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat target {};
        std::string followed = ToHostPath(path);
        if (!followed.empty() && ::stat(followed.c_str(), &target) == 0)
            st = target;
    }
    if (S_ISDIR(st.st_mode))
        attrs |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        attrs |= FILE_ATTRIBUTE_READONLY;
    SetLastError(ERROR_SUCCESS);
    // Read-only means the owner write bit is clear. No flags at all gives FILE_ATTRIBUTE_NORMAL.
    return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesA(const std::string& path, DWORD attributes) {
    std::string host = HostOrFail(path);
    if (host.empty())
        return 0;
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0)
        return Fail(errno, host);
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears every write bit, while clearing it restores only the owner's: 0664
    // becomes 0444, then 0644. No other attribute is applied.
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    if (::chmod(host.c_str(), mode) != 0)
        return Fail(errno, host);
    return Ok();
}

bool IsPrivateDirectory(const std::string& path) {
    std::string host = ToHostPath(path, LastLink::Keep);
    if (host.empty())
        return false;
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0)
        return false;
    // Requires a real directory (not a link) owned by the effective user with no group or other
    // write bit.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

DWORD GetWindowsDirectoryA(std::string& buffer, DWORD size) {
    const std::string& dir = machine::Current()->profile.windows.windowsDirectory;
    // `size` counts the zero. For "C:\Windows" (10 characters), size 10 returns 11 with
    // ERROR_INSUFFICIENT_BUFFER, and size 11 returns 10.
    if (dir.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<DWORD>(dir.size() + 1);
    }
    buffer = dir;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(dir.size());
}

DWORD GetLogicalDrives() {
    DWORD mask = 0;
    for (char c : machine::Current()->AssignedLetters())
        mask |= 1u << (c - 'A');
    return mask;
}

DWORD GetLogicalDriveStringsA(DWORD size, char* buffer) {
    std::string roots;
    for (char c : machine::Current()->AssignedLetters())
        roots += std::string{c, ':', '\\', '\0'};
    // Each root is "X:\" plus a zero, and the list ends with one more. For C and E, roots holds 8
    // characters, so a null or smaller buffer gets 9 back; a buffer of 9 gets the list and 8.
    if (!buffer || size < roots.size() + 1)
        return static_cast<DWORD>(roots.size() + 1);
    std::memcpy(buffer, roots.data(), roots.size());
    buffer[roots.size()] = '\0';
    return static_cast<DWORD>(roots.size());
}

} // namespace win
