/*
 * Reads a whole host file after checking with stat that it is a regular file. Writes a file by
 * filling a mkstemp temporary beside the target and renaming it over the target only when every
 * step succeeded. Errors come back as one line of text in the caller's string.
 */
#include "HostFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

std::optional<std::string> ReadFile(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "cannot read " + path + ": not a regular file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (!in || !(content << in.rdbuf())) {
        // An empty file reads as a failed stream copy; only a file with bytes can fail here.
        if (st.st_size == 0)
            return std::string();
        error = "cannot read " + path;
        return std::nullopt;
    }
    return content.str();
}

bool WriteFileAtomically(const std::string& path, unsigned mode,
                         const std::function<bool(std::FILE*, std::string&)>& fill,
                         std::string& error) {
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the XXXXXX in `temp` in place, so the later rename and unlink use the real
    // name.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    std::FILE* out = ::fdopen(fd, "wb");
    bool ok = out != nullptr && ::fchmod(fd, mode) == 0;
    if (!ok)
        error = "cannot create " + path + ": " + std::strerror(errno);
    ok = ok && fill(out, error);
    // A close failure sets the error only when nothing failed earlier, which keeps the first
    // reason.
    if (out && std::fclose(out) != 0 && ok) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ok = false;
    }
    // If fdopen failed, the descriptor is still open and is closed here; otherwise fclose has
    // already closed it.
    if (!out)
        ::close(fd);
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}
