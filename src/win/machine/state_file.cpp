#include "win/machine/state_file.h"

#include "win/machine/host_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace win::machine {
namespace {

using nlohmann::json;

constexpr unsigned kStateFileMode = 0644;

// Serialises this process's threads on the state lock; flock does the same across processes.
// The holder's depth and lock descriptor are plain fields touched only by the holder (no
// thread_local: this code is also linked into engine.dll, whose dynamic TLS outlives its unload
// in the leak checker).
std::mutex g_lockMutex;
std::atomic<std::thread::id> g_lockOwner{};
int g_lockDepth = 0; ///< the holder's nested holds; holder only
int g_lockFd = -1;   ///< the holder's lock descriptor; holder only

// Lines already reported by this process; guarded by g_reportedMutex.
std::mutex g_reportedMutex;
std::set<std::string> g_reported;

void ReportLineOnce(const std::string& line) {
    std::lock_guard lock(g_reportedMutex);
    if (g_reported.insert(line).second)
        std::fprintf(stderr, "%s\n", line.c_str());
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool IsMissing(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Writers killed between creating their temporary file and renaming it leave it behind; under
// the state lock no writer of this machine is between those steps, so every such file is stale.
void RemoveStaleTemporaries(const std::string& path) {
    std::string folder = FolderOf(path);
    std::string name = path.substr(folder.size() + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        std::string other = entry->d_name;
        if (other.rfind(name + ".", 0) == 0 && other.find(kTemporarySuffix) != std::string::npos)
            ::unlink((folder + "/" + other).c_str());
    }
    ::closedir(dir);
}

StateChange Save(const std::string& path, const StateObject& read, const json& doc) {
    std::string text;
    try {
        text = doc.dump(2);
    } catch (const json::exception&) {
        ReportStateProblem(path, "a name or text is not UTF-8; not written");
        return StateChange::Failed;
    }
    std::string error;
    if (read.damaged) {
        std::string aside = path + ".damaged";
        if (!WriteFileAtomically(aside, *read.damaged, kStateFileMode, error)) {
            ReportStateProblem(path, "damaged, and not written since it cannot be kept aside (" +
                                         error + ")");
            return StateChange::Failed;
        }
        ReportStateProblem(path, "damaged content kept as " + aside +
                                     "; written afresh with what was readable");
    }
    if (!WriteFileAtomically(path, text, kStateFileMode, error)) {
        ReportLineOnce(error);
        return StateChange::Failed;
    }
    return StateChange::Saved;
}

} // namespace

StateLock::StateLock(const std::string& stateFolder) {
    if (g_lockOwner.load() == std::this_thread::get_id()) {
        ++g_lockDepth;
        return;
    }
    g_lockMutex.lock();
    g_lockOwner = std::this_thread::get_id();
    g_lockDepth = 1;
    g_lockFd = ::open((stateFolder + "/.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    // Without a lock file the folder cannot be written either, so there is nothing to guard.
    while (g_lockFd >= 0 && ::flock(g_lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

StateLock::~StateLock() {
    if (--g_lockDepth > 0)
        return;
    if (g_lockFd >= 0)
        ::close(g_lockFd);
    g_lockFd = -1;
    g_lockOwner = std::thread::id();
    g_lockMutex.unlock();
}

void StateProblems::Bad(const std::string& where, const std::string& what) {
    m_any = true;
    ReportStateProblem(m_file, where + ": " + what + "; ignored");
}

void ReportStateProblem(const std::string& file, const std::string& what) {
    ReportLineOnce(file + ": " + what);
}

std::optional<std::string> ReadStateBytes(const std::string& path, bool* unreadable) {
    std::string error;
    std::optional<std::string> bytes = ReadHostFile(path, &error);
    if (!bytes && !IsMissing(path)) {
        ReportLineOnce(error + "; read as empty and left as it is");
        if (unreadable)
            *unreadable = true;
    }
    return bytes;
}

StateObject ReadStateObject(const std::string& path, const StateCheck& check) {
    StateObject read;
    std::optional<std::string> bytes = ReadStateBytes(path, &read.unreadable);
    if (!bytes)
        return read;
    if (bytes->find_first_not_of(" \t\r\n") == std::string::npos)
        return read;
    json doc = json::parse(*bytes, nullptr, false);
    if (!doc.is_object()) {
        ReportStateProblem(path, std::string(doc.is_discarded() ? "not valid JSON (truncated or "
                                                                  "not text)"
                                                                : "not a JSON object") +
                                     "; read as empty");
        read.damaged = std::move(*bytes);
        return read;
    }
    StateProblems problems(path);
    check(doc, problems);
    if (problems.Any())
        read.damaged = std::move(*bytes);
    read.doc = std::move(doc);
    return read;
}

StateChange ChangeStateObject(const std::string& path, const StateCheck& check,
                              const std::function<bool(json& doc)>& change) {
    StateLock lock(FolderOf(path));
    StateObject read = ReadStateObject(path, check);
    if (read.unreadable)
        return StateChange::Failed;
    json doc = std::move(read.doc);
    if (!change(doc))
        return StateChange::Unchanged;
    RemoveStaleTemporaries(path);
    return Save(path, read, doc);
}

} // namespace win::machine
