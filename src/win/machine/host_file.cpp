/*
 * Reads and replaces whole host files with plain POSIX calls. ReadHostFile opens the file, checks
 * through the open descriptor that it is a regular file, and reads until end of file, retrying
 * reads cut short by a signal. WriteFileAtomically creates a unique temporary file beside the
 * target and lets a callback fill it through a stdio stream. It then flushes and syncs the file,
 * renames it over the target and syncs the folder. Failure paths close what they opened and leave
 * a one-line reason built from errno.
 */
#include "win/machine/host_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win::machine {
namespace {

// Must run before any other call can change errno, since strerror describes the error the failed
// call left there.
std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Flushes the folder holding `path`, so the rename that put the file there survives a power cut.
void FlushFolderOf(const std::string& path) {
    // Examples: "a/b/c" gives "a/b", "file" gives ".", and "/file" gives "/".
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    // O_DIRECTORY makes the open fail unless the path is a folder; a failed open skips the flush.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The file is already in place; a folder that cannot be flushed only weakens durability.
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

std::optional<std::string> ReadHostFile(const std::string& path, std::string* error) {
    // The reason is stored only when the caller passed somewhere to put it.
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(Reason("cannot read", path));
    struct stat st {};
    // fstat on the already open descriptor, so the check and the reads concern the same file;
    // folders, devices and pipes are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("cannot read " + path + ": not a regular file");
    }
    std::string bytes;
    // The size only sizes the buffer; the loop reads until end of file, so a file that changes
    // meanwhile is read as it then is.
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Built before close, which may change errno.
            std::string reason = Reason("cannot read", path);
            ::close(fd);
            return fail(reason);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool WriteFileAtomically(const std::string& path, unsigned mode,
                         const std::function<bool(std::FILE*, std::string&)>& fill,
                         std::string& error) {
    // Unique per write, so threads and processes writing the same file never share one.
    std::string temp = path + kTemporarySuffix + "XXXXXX";
    // mkstemp replaces the XXXXXX in place, which is why the string's own writable buffer is
    // passed.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = Reason("cannot create", path);
        return false;
    }
    std::FILE* out = ::fdopen(fd, "wb");
    // mkstemp creates the file with mode 0600, so the requested mode is set explicitly.
    bool ok = out != nullptr && ::fchmod(fd, mode) == 0;
    if (!ok)
        error = Reason("cannot create", path);
    ok = ok && fill(out, error);
    // fflush moves the stdio buffer into the descriptor and fsync moves it to disk, both before
    // the rename so the renamed file is complete.
    if (ok && (std::fflush(out) != 0 || ::fsync(fd) != 0)) {
        error = Reason("cannot write", path);
        ok = false;
    }
    // fclose also closes fd; its failure is recorded only when nothing failed before, so the first
    // reason is kept.
    if (out && std::fclose(out) != 0 && ok) {
        error = Reason("cannot write", path);
        ok = false;
    }
    // When fdopen failed, no stream owns fd, so it is closed here.
    if (!out)
        ::close(fd);
    // The temporary file lies in the same folder, so the rename replaces the target in one step.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = Reason("cannot create", path);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    FlushFolderOf(path);
    return true;
}

// A single fwrite; a short count means failure.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode,
                         std::string& error) {
    return WriteFileAtomically(
        path, mode,
        [&content, &path](std::FILE* out, std::string& err) {
            if (std::fwrite(content.data(), 1, content.size(), out) == content.size())
                return true;
            err = Reason("cannot write", path);
            return false;
        },
        error);
}

} // namespace win::machine
