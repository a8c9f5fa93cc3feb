/*
 * Loads, creates and publishes the current simulated machine, and serves its drive letters and
 * event log. Open picks the folder from QZU_MACHINE or the default, creating the default from the
 * built-in profile when it holds no machine. Load then parses machine.json and applies attached
 * drives, and the result is stored in g_current under g_mutex. Current opens on first use and ends
 * the process on failure. Drive letters come first from state/letters.json, changed through
 * ChangeStateObject, then from the profile's partitions. Events are appended under StateLock.
 */
#include "win/machine/machine.h"

#include "win/machine/attached_drives.h"
#include "win/machine/host_file.h"
#include "win/machine/host_path.h"
#include "win/machine/registry_store.h"
#include "win/machine/state_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace win::machine {
namespace {

// Guards g_current only; the published Machine is const, so a caller's shared_ptr keeps a
// consistent snapshot even if Open later replaces it.
std::mutex g_mutex;
std::shared_ptr<const Machine> g_current;

using nlohmann::json;

constexpr const char* kLettersFile = "letters.json";
constexpr const char* kEventsFile = "events.jsonl";
// What a machine whose bcdedit cannot start holds in its System32 folder under that name.
constexpr const char* kNoProgram = "not a program: bcdedit cannot start on this machine\n";

// Rejects absolute paths and any "..", even inside a name. For example, "vol/C" passes, while
// "/mnt" and "a..b" fail.
bool IsFolderInside(const json& folder) {
    if (!folder.is_string())
        return false;
    const auto& text = folder.get_ref<const std::string&>();
    return !text.empty() && text[0] != '/' && text.find("..") == std::string::npos;
}

// Keeps the letters A to Y (Z is the host root) that map to a folder inside the machine folder
// or to null (removed).
void CheckLetters(json& doc, StateProblems& problems) {
    // erase returns the next element, so the iterator advances by hand only for kept entries.
    for (auto it = doc.begin(); it != doc.end();) {
        const std::string& letter = it.key();
        // Null counts as inside, so a removal survives checking. The message names the rule that
        // failed: "C" with "/x" is a folder problem, while "Z" with "vol" is a letter problem.
        bool inside = it->is_null() || IsFolderInside(*it);
        if (letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'Y' && inside) {
            ++it;
            continue;
        }
        problems.Bad("letter '" + letter + "'", inside ? "expected a drive letter from A to Y"
                                                       : "expected a folder inside the machine "
                                                         "folder, or null");
        it = doc.erase(it);
    }
}

// write may take fewer bytes than asked, so the loop resumes at `done`; a zero return counts as
// failure rather than looping forever.
bool WriteWhole(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::shared_ptr<Machine> Load(const std::string& folder, std::string& error) {
    std::string file = folder + "/machine.json";
    auto text = ReadHostFile(file);
    if (!text) {
        // ReadHostFile's detailed reason is not asked for; the message names the file only.
        error = file + ": cannot be read";
        return nullptr;
    }
    auto profile = ParseProfile(*text, file, error);
    if (!profile)
        return nullptr;
    auto m = std::make_shared<Machine>();
    m->folder = folder;
    m->profile = std::move(*profile);
    ApplyAttached(*m);
    return m;
}

} // namespace

std::string Machine::StatePath(const std::string& name) const {
    return folder + "/state/" + name;
}

std::string Machine::HostFolderOfDrive(char letter) const {
    // Letters are compared in upper case; Z maps to "/" before any state is read.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter == 'Z')
        return "/";
    // Reread on every call, so changes from other processes apply without reopening. An entry here
    // wins outright: a text gives its folder, and null means removed even when the profile maps
    // the letter.
    json letters = ReadStateObject(StatePath(kLettersFile), CheckLetters).doc;
    if (auto it = letters.find(std::string(1, letter)); it != letters.end())
        return it->is_string() ? folder + "/" + it->get<std::string>() : "";
    // Otherwise, the first profile partition with this letter and a folder wins.
    for (const Disk& d : profile.disks)
        for (const Partition& p : d.partitions)
            if (!p.letter.empty() && p.letter[0] == letter && !p.folder.empty())
                return folder + "/" + p.folder;
    return "";
}

// Calls HostFolderOfDrive once per letter, so letters.json is read up to 25 times; Z returns
// before any read.
std::string Machine::AssignedLetters() const {
    std::string letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (!HostFolderOfDrive(c).empty())
            letters += c;
    return letters;
}

bool Machine::SetDriveLetter(char letter, const std::string& folder) const {
    auto changed = ChangeStateObject(StatePath(kLettersFile), CheckLetters, [&](json& doc) {
        // An empty folder is stored as null, which HostFolderOfDrive reads as a removal that also
        // hides the profile's mapping.
        doc[std::string(1, letter)] = folder.empty() ? json(nullptr) : json(folder);
        return true;
    });
    return changed == StateChange::Saved;
}

// Uses XDG_DATA_HOME when set and non-empty, then HOME/.local/share, then /tmp.
std::string DefaultFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/qelvari-zod-urizavu/machine";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/qelvari-zod-urizavu/machine";
}

bool HoldsMachine(const std::string& folder) {
    std::error_code ec;
    // Errors while checking count as absent.
    return fs::exists(folder + "/machine.json", ec) || fs::exists(folder + "/state", ec);
}

std::string Create(const std::string& folder, const std::string& profileText, bool replace) {
    std::string error;
    // The profile is validated before anything on disk changes, so bad text leaves the folder
    // untouched.
    auto profile = ParseProfile(profileText, folder + "/machine.json", error);
    if (!profile)
        return error;
    std::error_code ec;
    bool existing = HoldsMachine(folder);
    if (existing && !replace)
        return folder + ": holds a machine already (machine.json or state/)";
    if (existing) {
        // Only machine.json and state/ are removed; partition folders and other contents stay.
        // state/ goes only when machine.json could be removed.
        fs::remove(folder + "/machine.json", ec);
        if (!ec)
            fs::remove_all(folder + "/state", ec);
        if (ec)
            return folder + ": the old machine cannot be removed (" + ec.message() + ")";
    }
    fs::create_directories(folder + "/state", ec);
    if (ec)
        return folder + ": cannot be created (" + ec.message() + ")";
    // machine.json is written before the remaining folders, so a later failure leaves a folder
    // that HoldsMachine reports as a machine.
    if (!WriteFileAtomically(folder + "/machine.json", profileText, 0644, error))
        return error;
    // A temporary Machine without attached drives, used only so HostPathOf can map profile paths;
    // letters.json was removed or never existed, so the profile's letters apply.
    Machine m;
    m.folder = folder;
    m.profile = *profile;
    // Folder creation errors are not checked here; ec is overwritten by each call.
    for (const Disk& d : m.profile.disks)
        for (const Partition& p : d.partitions)
            if (!p.folder.empty())
                fs::create_directories(folder + "/" + p.folder, ec);
    // Empty when the Windows folder's drive is unmapped; then no Windows or System32 folder is
    // made.
    std::string windows = HostPathOf(m, m.profile.windows.windowsDirectory);
    if (!windows.empty()) {
        fs::create_directories(windows + "/System32", ec);
        // A file there that is no program is started instead of the stand-in, and fails.
        std::string bcdedit = windows + "/System32/bcdedit.exe";
        if (m.profile.bcdedit.fail == "start") {
            if (!WriteFileAtomically(bcdedit, kNoProgram, 0644, error))
                return error;
        } else if (ReadHostFile(bcdedit) == kNoProgram) {
            fs::remove(bcdedit, ec);
        }
    }
    // Looked up by exact name, unlike EnvironmentValue's case-insensitive lookup.
    for (const char* var : {"TEMP", "TMP", "USERPROFILE"}) {
        auto it = m.profile.environment.find(var);
        if (it == m.profile.environment.end())
            continue;
        std::string host = HostPathOf(m, it->second);
        if (!host.empty()) {
            fs::create_directories(host, ec);
            // A user's temporary folder is private to that user.
            if (std::string(var) != "USERPROFILE")
                fs::permissions(host, fs::perms::owner_all, ec);
        }
    }
    // The initial registry is written last, as the final step of a successful create.
    if (!WriteFileAtomically(m.StatePath("registry.json"),
                             InitialRegistry(m.profile.registry).dump(2), 0644, error))
        return error;
    return "";
}

std::string Open() {
    std::string folder;
    if (const char* named = std::getenv(kMachineVariable); named && *named) {
        folder = named;
    } else {
        folder = DefaultFolder();
        if (!HoldsMachine(folder)) {
            if (std::string err = Create(folder, DefaultProfileText()); !err.empty())
                return err;
        }
    }
    // Trailing slashes are dropped but a lone "/" is kept, so the loaded folder has no trailing
    // slash.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string error;
    auto m = Load(fs::absolute(folder).lexically_normal().string(), error);
    if (!m)
        return error;
    std::error_code ec;
    // A folder named by QZU_MACHINE may lack state/; creation errors are ignored here.
    fs::create_directories(m->folder + "/state", ec);
    std::lock_guard lock(g_mutex);
    g_current = std::move(m);
    return "";
}

std::shared_ptr<const Machine> Current() {
    {
        // The lock is released before Open, which takes g_mutex itself; std::mutex is not
        // recursive. Two threads may both open, and the later one's machine replaces the earlier
        // one.
        std::lock_guard lock(g_mutex);
        if (g_current)
            return g_current;
    }
    if (std::string err = Open(); !err.empty()) {
        std::fprintf(stderr, "%s\n", err.c_str());
        std::exit(2);
    }
    std::lock_guard lock(g_mutex);
    return g_current;
}

void LogEvent(const std::string& kind, nlohmann::json details) {
    // Overwrites any "kind" already in details.
    details["kind"] = kind;
    // Texts from outside may hold bytes that are not UTF-8; the record keeps a stand-in for them.
    std::string line = details.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    auto m = Current();
    // Held across the last-byte check and the append, so no other writer can slip in between them.
    StateLock lock(m->folder + "/state");
    int fd =
        ::open(m->StatePath(kEventsFile).c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // A writer killed mid-record left a line without its end: start on a line of our own.
    struct stat st {};
    char last = '\n';
    // pread leaves the offset alone, and O_APPEND writes at the end regardless. For example, a
    // file ending in an unterminated record gets a leading "\n".
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
        last != '\n')
        line.insert(0, "\n");
    // The failure is reported, not returned; the record is lost.
    if (!WriteWhole(fd, line))
        ReportStateProblem(m->StatePath(kEventsFile),
                           std::string("a record cannot be appended: ") + std::strerror(errno));
    ::close(fd);
}

std::vector<json> ReadEvents(const std::string& machineFolder) {
    std::string path = machineFolder + "/state/" + kEventsFile;
    std::vector<json> events;
    // A missing file reads as empty and yields no events.
    std::string text = ReadStateBytes(path).value_or("");
    size_t firstBad = 0, bad = 0, number = 0;
    for (size_t start = 0; start < text.size(); ++number) {
        // A last line without "\n" runs to the end of the text; start then passes the size and the
        // loop ends.
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // Blank lines, including a lone "\r", are skipped without a report but still counted.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        // Parsing without exceptions; invalid text yields a value that is not an object.
        json record = json::parse(line, nullptr, false);
        if (record.is_object() && record.contains("kind") && record["kind"].is_string()) {
            events.push_back(std::move(record));
        } else if (bad++ == 0) {
            firstBad = number + 1;
        }
    }
    if (bad > 0)
        ReportStateProblem(path, "line " + std::to_string(firstBad) +
                                     (bad > 1 ? " and " + std::to_string(bad - 1) + " more" : "") +
                                     ": not an event record; skipped");
    return events;
}

} // namespace win::machine
