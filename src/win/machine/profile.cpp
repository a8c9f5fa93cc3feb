/*
 * Turns machine.json text into a validated Profile, naming the first faulty field by its JSON
 * path. ParseProfile parses the JSON and calls ReadProfile, which walks the document with one
 * Reader per object, each carrying its path. Any fault is thrown as a FieldError and caught at the
 * top, where it becomes one error line with the file name. Section readers check types, ranges and
 * allowed words, and ReadProfile adds checks across sections, such as required environment
 * variables and unique disk numbers. ParseDrive and ParseDisk reuse the disk and drive readers for
 * single entries, with paths relative to the entry.
 */
#include "win/machine/profile.h"

#include "win/machine/boot_store.h"

#include <stdexcept>
#include <strings.h>

namespace win::machine {
namespace {

using nlohmann::json;

// The first partition's firstSector; each later partition starts where the previous one's sectors
// end.
constexpr uint64_t kFirstPartitionSector = 2048; // partitions start at 1 MiB

// Not derived from std::exception, so only the FieldError handlers below catch it.
struct FieldError {
    std::string field;
    std::string problem;
};

std::string Join(const std::string& path, const std::string& key) {
    // Examples: Join("", "windows") gives "windows", and Join("windows", "major") gives
    // "windows.major".
    return path.empty() ? key : path + "." + key;
}

// Reads optional or required members with their JSON path, so a fault names the field.
class Reader {
  public:
    // Keeps a reference to `obj`, so the document must outlive the Reader. A non-object fails at
    // once, with the top level shown as "(top level)".
    Reader(const json& obj, std::string path) : m_obj(obj), m_path(std::move(path)) {
        if (!m_obj.is_object())
            throw FieldError{m_path.empty() ? "(top level)" : m_path, "expected an object"};
    }

    template <class T> void Get(const char* key, T& out, bool required = false) const {
        auto it = m_obj.find(key);
        // Absent and null both mean not given: `out` keeps the struct's default unless the field
        // is required, in which case the error is "missing".
        if (it == m_obj.end() || it->is_null()) {
            if (required)
                throw FieldError{Join(m_path, key), "missing"};
            return;
        }
        Convert(*it, Join(m_path, key), out);
    }

    const json* Find(const char* key) const {
        auto it = m_obj.find(key);
        // Same null rule as Get; the pointer points into the document.
        return it == m_obj.end() || it->is_null() ? nullptr : &*it;
    }
    std::string Path(const char* key) const { return Join(m_path, key); }

  private:
    // The overload is picked by the type of `out`. Strings and booleans are strict: "true" is no
    // boolean and 1 is no text.
    static void Convert(const json& v, const std::string& path, std::string& out) {
        if (!v.is_string())
            throw FieldError{path, "expected a text"};
        out = v.get<std::string>();
    }
    static void Convert(const json& v, const std::string& path, bool& out) {
        if (!v.is_boolean())
            throw FieldError{path, "expected true or false"};
        out = v.get<bool>();
    }
    template <class T>
    static void Convert(const json& v, const std::string& path, std::optional<T>& out) {
        // A present value always engages the optional; an absent one leaves it untouched.
        T value{};
        Convert(v, path, value);
        out = value;
    }
    // bool takes its own non-template overload above, which wins over this template. Floats fail
    // here, even 1.0.
    template <class T>
    requires std::is_integral_v<T>
    static void Convert(const json& v, const std::string& path, T& out) {
        if (!v.is_number_integer())
            throw FieldError{path, "expected a whole number"};
        // nlohmann stores non-negative numbers as unsigned, so only the maximum is checked. For
        // example, 3000000000 into an int is out of range.
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                throw FieldError{path, "number out of range"};
            out = static_cast<T>(u);
            return;
        }
        // Negative values are checked against the minimum, so -1 into an unsigned type fails.
        // Positive values are compared as unsigned, avoiding a signed overflow when T's maximum
        // exceeds int64_t.
        auto s = v.get<int64_t>();
        if (s < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            (s > 0 &&
             static_cast<uint64_t>(s) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
            throw FieldError{path, "number out of range"};
        out = static_cast<T>(s);
    }
    static void Convert(const json& v, const std::string& path, std::vector<int>& out) {
        if (!v.is_array())
            throw FieldError{path, "expected a list"};
        out.clear();
        for (size_t i = 0; i < v.size(); ++i) {
            int n = 0;
            // Each element is named by its index, such as "windows.language_groups_installed[2]".
            Convert(v[i], path + "[" + std::to_string(i) + "]", n);
            out.push_back(n);
        }
    }

    const json& m_obj;
    std::string m_path;
};

// Also runs on a field left at its default, so an empty default fails unless "" is allowed.
void CheckOneOf(const std::string& value, std::initializer_list<const char*> allowed,
                const std::string& path) {
    for (const char* a : allowed)
        if (value == a)
            return;
    std::string list;
    for (const char* a : allowed)
        list += (list.empty() ? "" : ", ") + std::string(a);
    // For example, "must be one of x86, x64".
    throw FieldError{path, "must be one of " + list};
}

WindowsFacts ReadWindows(const json& v, const std::string& path) {
    Reader r(v, path);
    WindowsFacts w;
    // major and minor are required; the rest keep the struct's defaults.
    r.Get("major", w.major, true);
    r.Get("minor", w.minor, true);
    r.Get("build", w.build);
    r.Get("platform_id", w.platformId);
    r.Get("service_pack", w.servicePack);
    r.Get("service_pack_major", w.servicePackMajor);
    r.Get("service_pack_minor", w.servicePackMinor);
    r.Get("suite_mask", w.suiteMask);
    r.Get("product_type", w.productType);
    r.Get("architecture", w.architecture);
    CheckOneOf(w.architecture, {"x86", "x64"}, r.Path("architecture"));
    r.Get("server_r2", w.serverR2);
    r.Get("wow64", w.wow64);
    r.Get("long_mode", w.longMode);
    r.Get("has_native_system_info", w.hasNativeSystemInfo);
    r.Get("has_is_wow64_process", w.hasIsWow64Process);
    r.Get("windows_directory", w.windowsDirectory);
    r.Get("language_groups_installed", w.languageGroupsInstalled);
    // Checked after reading, so the default must also pass. "C:\Windows" passes; "C:" and
    // "Windows" fail.
    if (w.windowsDirectory.size() < 3 || w.windowsDirectory[1] != ':')
        throw FieldError{r.Path("windows_directory"), "expected a path such as C:\\Windows"};
    return w;
}

// Examples: "c:" gives "C", "" means no letter, "CD" fails, and "z" fails as the host root.
std::string ReadLetter(const Reader& r, const char* key) {
    std::string letter;
    r.Get(key, letter);
    if (letter.empty())
        return letter;
    if (letter.size() == 2 && letter[1] == ':')
        letter.resize(1);
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
        throw FieldError{r.Path(key), "expected a drive letter"};
    letter[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    if (letter == "Z")
        throw FieldError{r.Path(key), "Z: is the host root and cannot be assigned"};
    return letter;
}

// A path relative to the machine folder that cannot leave it.
bool IsInsideMachineFolder(const std::string& path) {
    // Empty passes, meaning none. Any "..", even inside a name, fails.
    return path.find("..") == std::string::npos && (path.empty() || path[0] != '/');
}

Disk ReadDisk(const json& v, const std::string& path) {
    Reader r(v, path);
    Disk d;
    r.Get("number", d.number, true);
    r.Get("style", d.style);
    CheckOneOf(d.style, {"gpt", "mbr", "raw"}, r.Path("style"));
    r.Get("bus", d.bus);
    r.Get("removable", d.removable);
    r.Get("offline", d.offline);
    r.Get("sectors", d.sectors);
    r.Get("unreadable", d.unreadable);
    r.Get("boot_sector", d.bootSector);
    if (!IsInsideMachineFolder(d.bootSector))
        throw FieldError{r.Path("boot_sector"), "must be a file inside the machine folder"};
    // Partitions are laid out back to back. For example, sizes 204800 and 32768 give first sectors
    // 2048 and 206848.
    uint64_t sector = kFirstPartitionSector;
    if (const json* parts = r.Find("partitions")) {
        if (!parts->is_array())
            throw FieldError{r.Path("partitions"), "expected a list"};
        for (size_t i = 0; i < parts->size(); ++i) {
            Reader p((*parts)[i], r.Path("partitions") + "[" + std::to_string(i) + "]");
            Partition part;
            p.Get("kind", part.kind);
            CheckOneOf(part.kind, {"efi", "msr", "basic", "recovery", "cache"}, p.Path("kind"));
            p.Get("filesystem", part.filesystem);
            p.Get("sectors", part.sectors);
            part.letter = ReadLetter(p, "letter");
            p.Get("folder", part.folder);
            if (!IsInsideMachineFolder(part.folder))
                throw FieldError{p.Path("folder"), "must be a folder inside the machine folder"};
            p.Get("mbr_type", part.mbrType);
            // The range is checked only when the type is given, so the default never triggers it.
            if (p.Find("mbr_type") && (part.mbrType < 0 || part.mbrType > 255))
                throw FieldError{p.Path("mbr_type"), "expected a type byte (0 to 255)"};
            p.Get("free_bytes", part.freeBytes);
            part.firstSector = sector;
            sector += part.sectors;
            d.partitions.push_back(part);
        }
    }
    return d;
}

Drive ReadDrive(const json& v, const std::string& path) {
    Reader r(v, path);
    Drive d;
    // These four are required; the length limits are checked after all fields are read.
    r.Get("model", d.model, true);
    r.Get("serial", d.serial, true);
    r.Get("revision", d.revision, true);
    r.Get("sectors", d.sectors, true);
    r.Get("kind", d.kind);
    r.Get("number", d.number);
    r.Get("supported", d.supported);
    r.Get("mode_0e", d.mode0E);
    r.Get("smart", d.smart);
    r.Get("security", d.security);
    r.Get("password_enabled", d.passwordEnabled);
    r.Get("in_system_update", d.inSystemUpdate);
    r.Get("accepts_raw_image", d.acceptsRawImage);
    r.Get("pace_ms", d.paceMs);
    if (d.model.size() > 40)
        throw FieldError{r.Path("model"), "at most 40 characters"};
    if (d.serial.size() > 20)
        throw FieldError{r.Path("serial"), "at most 20 characters"};
    if (d.revision.size() > 8)
        throw FieldError{r.Path("revision"), "at most 8 characters"};
    if (d.paceMs < 0)
        throw FieldError{r.Path("pace_ms"), "must not be negative"};
    // Absent or null failure settings leave the defaults.
    if (const json* f = r.Find("failure")) {
        Reader fr(*f, r.Path("failure"));
        fr.Get("refuse", d.failure.refuse);
        fr.Get("fail_at_percent", d.failure.failAtPercent);
        fr.Get("keep_old_revision", d.failure.keepOldRevision);
        if (d.failure.failAtPercent > 100)
            throw FieldError{fr.Path("fail_at_percent"), "must be at most 100"};
    }
    return d;
}

NetworkFacts ReadNetwork(const json& v, const std::string& path) {
    Reader r(v, path);
    NetworkFacts n;
    if (const json* hosts = r.Find("hosts")) {
        if (!hosts->is_object())
            throw FieldError{r.Path("hosts"), "expected an object"};
        // Each key is a host, so a fault is named like "network.hosts.example.com:443", carrying
        // ParseHostMapping's message.
        for (auto& [key, value] : hosts->items()) {
            std::string field = r.Path("hosts") + "." + key;
            if (!value.is_string())
                throw FieldError{field, "expected a text"};
            HostMapping mapping;
            std::string problem = ParseHostMapping(key, value.get<std::string>(), mapping);
            if (!problem.empty())
                throw FieldError{field, problem};
            n.hosts.push_back(mapping);
        }
    }
    r.Get("trusted_ca", n.trustedCa);
    if (!IsInsideMachineFolder(n.trustedCa))
        throw FieldError{r.Path("trusted_ca"), "must be a file inside the machine folder"};
    return n;
}

std::map<std::string, std::string> ReadServices(const json& v, const std::string& path) {
    if (!v.is_object())
        throw FieldError{path, "expected an object"};
    std::map<std::string, std::string> services;
    // Each state must be "running" or "stopped"; names are kept as written.
    for (auto& [name, state] : v.items()) {
        std::string field = path + "." + name;
        if (!state.is_string())
            throw FieldError{field, "expected a text"};
        CheckOneOf(state.get<std::string>(), {"running", "stopped"}, field);
        services[name] = state.get<std::string>();
    }
    return services;
}

ShutdownFacts ReadShutdown(const json& v, const std::string& path) {
    Reader r(v, path);
    ShutdownFacts s;
    r.Get("privilege", s.privilege);
    r.Get("refuse", s.refuse);
    return s;
}

nlohmann::json ReadBootStoreField(const json& v, const std::string& path) {
    if (!v.is_object())
        throw FieldError{path, "expected an object"};
    json store = v;
    // The callback throws, so the first problem reported ends reading, with its place appended to
    // the field path.
    CheckBootStore(store, [&](const std::string& where, const std::string& what) {
        throw FieldError{path + "." + where, what};
    });
    // Checked after CheckBootStore, so its own problems are reported first.
    if (!store.contains("entries"))
        throw FieldError{path + ".entries", "missing"};
    return store;
}

ToolFailure ReadToolFailure(const json& v, const std::string& path) {
    Reader r(v, path);
    ToolFailure f;
    // fail is required. "start" may not be limited by `on`, because a tool that cannot start fails
    // for every command.
    r.Get("fail", f.fail, true);
    CheckOneOf(f.fail, {"start", "exit", "error", "stall"}, r.Path("fail"));
    r.Get("on", f.on);
    if (f.fail == "start" && !f.on.empty())
        throw FieldError{r.Path("on"), "a tool that cannot start fails for every command"};
    return f;
}

bool IsDrive(const std::string& text) {
    return text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// The work folder and every path without a drive rest on these two, so a machine states them.
void CheckSystemVariables(const Profile& p) {
    // Looked up case-insensitively, so "temp" also counts. The value must start like "C:\".
    const std::string* temp = EnvironmentValue(p, "TEMP");
    if (!temp)
        throw FieldError{"environment.TEMP", "missing"};
    if (temp->size() < 3 || !IsDrive(temp->substr(0, 2)) || (*temp)[2] != '\\')
        throw FieldError{"environment.TEMP", "expected a path such as C:\\Temp"};
    const std::string* drive = EnvironmentValue(p, "SystemDrive");
    if (!drive)
        throw FieldError{"environment.SystemDrive", "missing"};
    if (!IsDrive(*drive))
        throw FieldError{"environment.SystemDrive", "expected a drive such as C:"};
}

// An absent or null list gives an empty vector; each element is read with its indexed path.
template <class T, class F> std::vector<T> ReadList(const Reader& r, const char* key, F read) {
    std::vector<T> out;
    const json* list = r.Find(key);
    if (!list)
        return out;
    if (!list->is_array())
        throw FieldError{r.Path(key), "expected a list"};
    for (size_t i = 0; i < list->size(); ++i)
        out.push_back(read((*list)[i], r.Path(key) + "[" + std::to_string(i) + "]"));
    return out;
}

// Sections are read in this order, so the first fault in this order is the one reported.
Profile ReadProfile(const json& doc) {
    Reader r(doc, "");
    Profile p;
    r.Get("name", p.name);
    const json* windows = r.Find("windows");
    if (!windows)
        throw FieldError{"windows", "missing"};
    p.windows = ReadWindows(*windows, "windows");
    if (const json* user = r.Find("user")) {
        Reader u(*user, "user");
        u.Get("name", p.userName);
        // administrator is required even though the user's name is not.
        u.Get("administrator", p.administrator, true);
    } else {
        throw FieldError{"user", "missing"};
    }
    if (const json* env = r.Find("environment")) {
        if (!env->is_object())
            throw FieldError{"environment", "expected an object"};
        for (auto& [k, v] : env->items()) {
            if (!v.is_string())
                throw FieldError{"environment." + k, "expected a text"};
            p.environment[k] = v.get<std::string>();
        }
    }
    // Runs after the environment loop, so it sees every variable given.
    CheckSystemVariables(p);
    if (const json* reg = r.Find("registry")) {
        if (!reg->is_object())
            throw FieldError{"registry", "expected an object"};
        for (auto& [key, values] : reg->items()) {
            if (!values.is_object())
                throw FieldError{"registry." + key, "expected an object of values"};
            // Every value must be a text; the registry is then kept as its JSON.
            for (auto& [name, v] : values.items())
                if (!v.is_string())
                    throw FieldError{"registry." + key + "." + name, "expected a text"};
        }
        p.registry = *reg;
    }
    p.disks = ReadList<Disk>(r, "disks", ReadDisk);
    p.drives = ReadList<Drive>(r, "drives", ReadDrive);
    r.Get("internet", p.internet);
    if (const json* network = r.Find("network"))
        p.network = ReadNetwork(*network, "network");
    if (const json* services = r.Find("services"))
        p.services = ReadServices(*services, "services");
    if (const json* shutdown = r.Find("shutdown"))
        p.shutdown = ReadShutdown(*shutdown, "shutdown");
    if (const json* store = r.Find("boot_store"))
        p.bootStore = ReadBootStoreField(*store, "boot_store");
    if (const json* bcdedit = r.Find("bcdedit"))
        p.bcdedit = ReadToolFailure(*bcdedit, "bcdedit");
    if (const json* diskpart = r.Find("diskpart")) {
        p.diskpart = ReadToolFailure(*diskpart, "diskpart");
        // Each tool allows only some failure kinds: diskpart only "stall", and grubinst only
        // "exit" or "error".
        if (p.diskpart.fail != "stall")
            throw FieldError{"diskpart.fail", "the diskpart stand-in can only stall"};
    }
    if (const json* grubinst = r.Find("grubinst")) {
        p.grubinst = ReadToolFailure(*grubinst, "grubinst");
        if (p.grubinst.fail == "start" || p.grubinst.fail == "stall")
            throw FieldError{"grubinst.fail", "must be one of exit, error"};
    }
    // Pairs are compared both ways, and the later duplicate is named. For example, disk numbers 0,
    // 1, 0 give "disks[2].number".
    for (size_t i = 0; i < p.disks.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (p.disks[i].number == p.disks[j].number)
                throw FieldError{"disks[" + std::to_string(i) + "].number", "used twice"};
    return p;
}

} // namespace

bool ToolFailure::On(const std::string& command) const {
    // A case-insensitive prefix match on the first on.size() characters. An empty `on` matches
    // every command, and an empty `fail` matches none. For example, on "/set" matches "/SET
    // {default}".
    return !fail.empty() && ::strncasecmp(command.c_str(), on.c_str(), on.size()) == 0;
}

const std::string* EnvironmentValue(const Profile& p, const std::string& name) {
    // A linear, case-insensitive scan; the first match in the map's case-sensitive order wins.
    for (const auto& [k, v] : p.environment)
        if (::strcasecmp(k.c_str(), name.c_str()) == 0)
            return &v;
    return nullptr;
}

std::optional<Profile> ParseProfile(const std::string& text, const std::string& fileName,
                                    std::string& error) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // parse_error carries the byte position where parsing failed.
        error = fileName + ": not valid JSON (byte " + std::to_string(e.byte) + ")";
        return std::nullopt;
    }
    try {
        return ReadProfile(doc);
    } catch (const FieldError& e) {
        error = fileName + ": field '" + e.field + "': " + e.problem;
        return std::nullopt;
    }
}

namespace {

template <class T, class F>
std::optional<T> ParseEntry(const json& entry, std::string& error, F read) {
    try {
        // Starts from an empty path, so fields are named from the entry itself, as in "field
        // 'serial': missing".
        return read(entry, "");
    } catch (const FieldError& e) {
        error = "field '" + e.field + "': " + e.problem;
        return std::nullopt;
    }
}

} // namespace

std::optional<Drive> ParseDrive(const json& entry, std::string& error) {
    return ParseEntry<Drive>(entry, error, ReadDrive);
}

std::optional<Disk> ParseDisk(const json& entry, std::string& error) {
    return ParseEntry<Disk>(entry, error, ReadDisk);
}

} // namespace win::machine
