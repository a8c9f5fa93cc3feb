#include "win/machine/machine.h"

#include "win/machine/host_file.h"
#include "win/machine/host_path.h"
#include "win/machine/registry_store.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace win::machine {
namespace {

std::mutex g_mutex;
std::shared_ptr<const Machine> g_current;

bool WriteAtomically(const std::string& path, const std::string& content) {
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::shared_ptr<Machine> Load(const std::string& folder, std::string& error) {
    std::string file = folder + "/machine.json";
    auto text = ReadHostFile(file);
    if (!text) {
        error = file + ": cannot be read";
        return nullptr;
    }
    auto profile = ParseProfile(*text, file, error);
    if (!profile)
        return nullptr;
    auto m = std::make_shared<Machine>();
    m->folder = folder;
    m->profile = std::move(*profile);
    return m;
}

} // namespace

std::string Machine::StatePath(const std::string& name) const {
    return folder + "/state/" + name;
}

std::string Machine::HostFolderOfDrive(char letter) const {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter == 'Z')
        return "/";
    // Letters assigned or removed at run time (disk tools) override the profile.
    if (auto text = ReadHostFile(StatePath("letters.json"))) {
        auto doc = nlohmann::json::parse(*text, nullptr, false);
        std::string key(1, letter);
        if (doc.is_object() && doc.contains(key)) {
            if (doc[key].is_string())
                return folder + "/" + doc[key].get<std::string>();
            return "";
        }
    }
    for (const Disk& d : profile.disks)
        for (const Partition& p : d.partitions)
            if (!p.letter.empty() && p.letter[0] == letter && !p.folder.empty())
                return folder + "/" + p.folder;
    return "";
}

std::string Machine::AssignedLetters() const {
    std::string letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (!HostFolderOfDrive(c).empty())
            letters += c;
    return letters;
}

std::string DefaultFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/qelvari-zod-urizavu/machine";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/qelvari-zod-urizavu/machine";
}

std::string Create(const std::string& folder, const std::string& profileText) {
    std::string error;
    auto profile = ParseProfile(profileText, folder + "/machine.json", error);
    if (!profile)
        return error;
    std::error_code ec;
    fs::create_directories(folder + "/state", ec);
    if (ec)
        return folder + ": cannot be created (" + ec.message() + ")";
    if (!WriteAtomically(folder + "/machine.json", profileText))
        return folder + "/machine.json: cannot be written";
    Machine m;
    m.folder = folder;
    m.profile = *profile;
    for (const Disk& d : m.profile.disks)
        for (const Partition& p : d.partitions)
            if (!p.folder.empty())
                fs::create_directories(folder + "/" + p.folder, ec);
    std::string windows = HostPathOf(m, m.profile.windows.windowsDirectory);
    if (!windows.empty())
        fs::create_directories(windows + "/System32", ec);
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
    if (!WriteAtomically(folder + "/state/registry.json",
                         InitialRegistry(m.profile.registry).dump(2)))
        return folder + "/state/registry.json: cannot be written";
    return "";
}

std::string Open() {
    std::string folder;
    if (const char* named = std::getenv(kMachineVariable); named && *named) {
        folder = named;
    } else {
        folder = DefaultFolder();
        if (!fs::exists(folder + "/machine.json")) {
            if (std::string err = Create(folder, DefaultProfileText()); !err.empty())
                return err;
        }
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string error;
    auto m = Load(fs::absolute(folder).lexically_normal().string(), error);
    if (!m)
        return error;
    if (!fs::exists(m->folder + "/state/registry.json"))
        fs::create_directories(m->folder + "/state");
    std::lock_guard lock(g_mutex);
    g_current = std::move(m);
    return "";
}

std::shared_ptr<const Machine> Current() {
    {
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

bool WriteStateFile(const std::string& name, const std::string& content) {
    return WriteAtomically(Current()->StatePath(name), content);
}

std::string ReadStateFile(const std::string& name) {
    return ReadHostFile(Current()->StatePath(name)).value_or("");
}

void LogEvent(const std::string& kind, nlohmann::json details) {
    details["kind"] = kind;
    std::string line = details.dump() + "\n";
    // One write per record in append mode keeps records of parallel writers whole.
    FILE* f = std::fopen(Current()->StatePath("events.jsonl").c_str(), "ab");
    if (!f)
        return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

std::vector<nlohmann::json> ReadEvents(const std::string& machineFolder) {
    std::vector<nlohmann::json> events;
    std::ifstream in(machineFolder + "/state/events.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        auto doc = nlohmann::json::parse(line, nullptr, false);
        if (!doc.is_discarded())
            events.push_back(std::move(doc));
    }
    return events;
}

} // namespace win::machine
