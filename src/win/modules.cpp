/*
 * Emulates the Windows module and resource calls on top of dlopen and GResource. Every HMODULE
 * handed out points to a ModuleData. Loaded shared objects get one heap entry each, keyed in
 * g_loaded by dl handle and counted; the program and kernel32 entries are static and never freed.
 * Resources are found under "/qzu/<type>/<name>" in a module's GResource, and the string table and
 * version record are JSON resources parsed on demand. g_mutex guards g_loaded and each module's
 * caches.
 */
#include "win/modules.h"

#include "win/machine/machine.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/system.h"

#include <cstring>
#include <dlfcn.h>
#include <gio/gio.h>
#include <limits.h>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

// Owns one reference to a resource's bytes; an HRSRC points at one of these and lives as long as
// its entry in the module's found map.
struct ResourceInfo {
    GBytes* bytes = nullptr;
    ~ResourceInfo() {
        if (bytes)
            g_bytes_unref(bytes);
    }
};

struct ModuleData {
    void* dl = nullptr;
    GResource* resources = nullptr;
    std::string hostPath;
    // Repeated loads of the same object are counted here rather than in the loader; FreeLibrary
    // closes the handle when this reaches 0.
    int refs = 1;
    bool system = false; // the built-in kernel32
    // FindResourceA results by full resource path, so finding the same resource again returns the
    // same handle.
    std::map<std::string, std::unique_ptr<ResourceInfo>> found;
    // Set before parsing, so a missing or malformed table is not parsed again.
    bool stringsLoaded = false;
    std::map<unsigned, std::string> strings;
};

namespace {

std::recursive_mutex g_mutex;
// A null HMODULE resolves to this entry; it has no dl handle, so GetProcAddress finds nothing in
// it.
ModuleData g_program;
// Marked at construction: callers on any thread only ever read it.
ModuleData g_kernel32 = [] {
    ModuleData kernel32;
    kernel32.system = true;
    return kernel32;
}();
// dlopen returns the handle already in use for an object that is open, which is how LoadLibraryA
// detects a repeated load.
std::map<void*, ModuleData*> g_loaded; // dl handle -> module

// kernel32 exports whose presence follows the machine (older systems lack some).
FARPROC Kernel32Export(const char* name) {
    // The current machine's profile is read on every call, so exports follow whichever machine is
    // current when GetProcAddress runs.
    const auto& w = machine::Current()->profile.windows;
    if (std::strcmp(name, "GetNativeSystemInfo") == 0 && w.hasNativeSystemInfo)
        return reinterpret_cast<FARPROC>(&GetNativeSystemInfo);
    if (std::strcmp(name, "GetSystemInfo") == 0)
        return reinterpret_cast<FARPROC>(&GetSystemInfo);
    if (std::strcmp(name, "IsWow64Process") == 0 && w.hasIsWow64Process)
        return reinterpret_cast<FARPROC>(&IsWow64Process);
    // 64-bit Windows and every version from Vista on have the redirection switches.
    bool redirection = w.wow64 || w.major >= 6;
    if (std::strcmp(name, "Wow64DisableWow64FsRedirection") == 0 && redirection)
        return reinterpret_cast<FARPROC>(&Wow64DisableWow64FsRedirection);
    if (std::strcmp(name, "Wow64RevertWow64FsRedirection") == 0 && redirection)
        return reinterpret_cast<FARPROC>(&Wow64RevertWow64FsRedirection);
    // Any other name is not an export of this kernel32.
    return nullptr;
}

bool IsKernel32(const std::string& path) {
    // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole path is the
    // base name. "C:\Windows\KERNEL32.DLL" gives "KERNEL32.DLL", which matches without case.
    std::string base = path.substr(path.find_last_of("\\/") + 1);
    return strcasecmp(base.c_str(), "kernel32.dll") == 0 ||
           strcasecmp(base.c_str(), "kernel32") == 0;
}

std::string RealPath(const std::string& host) {
    char buf[PATH_MAX];
    // An unresolvable path, such as a file that does not exist, is kept as given.
    return ::realpath(host.c_str(), buf) ? std::string(buf) : host;
}

std::string ProgramHostPath() {
    // Resolved the same way as RealPath, so the program's file compares equal to any path that
    // names it.
    return RealPath("/proc/self/exe");
}

GResource* ResourcesOf(void* dl) {
    using Getter = GResource* (*)();
    // Resources come from the module's exported QzuModuleResources; without it the module has none
    // and every lookup in it fails.
    auto get = reinterpret_cast<Getter>(::dlsym(dl, "QzuModuleResources"));
    return get ? get() : nullptr;
}

ModuleData* Resolve(HMODULE module) {
    return module ? module : &g_program;
}

GBytes* Lookup(GResource* res, const std::string& path) {
    return res ? g_resource_lookup_data(res, path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)
               : nullptr;
}

void LoadStrings(ModuleData* m) {
    if (m->stringsLoaded)
        return;
    m->stringsLoaded = true;
    // The table is one JSON object that maps decimal ids to texts, such as {"101": "Ready"}.
    GBytes* bytes = Lookup(m->resources, "/qzu/STRING/table");
    if (!bytes)
        return;
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Parsing without exceptions gives a discarded value for bad JSON, which fails the object test
    // below and leaves the table empty.
    auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    g_bytes_unref(bytes);
    if (!doc.is_object())
        return;
    for (auto& [id, text] : doc.items()) {
        char* end = nullptr;
        unsigned long n = std::strtoul(id.c_str(), &end, 10);
        // Keys must be decimal digits throughout and at most 65535. "101" is kept as 101; "0x10"
        // stops at 'x' and "70000" is out of range, so both are skipped, as are values that are
        // not strings.
        if (end && *end == '\0' && text.is_string() && n <= 0xFFFF)
            m->strings[static_cast<unsigned>(n)] = text.get<std::string>();
    }
}

// Version record block: magic, fixed record, translation, then "name\0value\0" pairs, "\0".
struct VersionHeader {
    // VerQueryValueA checks these four bytes to accept only a block built here.
    char magic[4] = {'Q', 'Z', 'U', 'V'};
    VS_FIXEDFILEINFO fixed;
    WORD language = 0;
    WORD codePage = 0;
};

std::string BuildVersionBlockFrom(const nlohmann::json& doc) {
    VersionHeader h;
    auto words = [](const nlohmann::json& v, DWORD& ms, DWORD& ls) {
        if (!v.is_array() || v.size() != 4)
            return;
        // Packs four parts into two DWORDs: [1, 2, 3, 4] gives MS 0x00010002 and LS 0x00030004. A
        // missing array, or one that is not four items long, leaves both at 0.
        ms = (v[0].get<DWORD>() << 16) | (v[1].get<DWORD>() & 0xFFFF);
        ls = (v[2].get<DWORD>() << 16) | (v[3].get<DWORD>() & 0xFFFF);
    };
    words(doc.value("file_version", nlohmann::json()), h.fixed.dwFileVersionMS,
          h.fixed.dwFileVersionLS);
    words(doc.value("product_version", nlohmann::json()), h.fixed.dwProductVersionMS,
          h.fixed.dwProductVersionLS);
    // When no translation is given, the default is language 0x0409 with code page 0x04B0. A
    // shorter array or a non-number throws here, and BuildVersionBlock turns that into no record.
    auto tr = doc.value("translation", nlohmann::json::array({0x0409, 0x04B0}));
    h.language = tr.at(0).get<WORD>();
    h.codePage = tr.at(1).get<WORD>();
    // The header's bytes are copied as laid out in memory, so VerQueryValueA can read the block
    // back by casting its start to VersionHeader.
    std::string block(reinterpret_cast<const char*>(&h), sizeof h);
    const nlohmann::json strings = doc.value("strings", nlohmann::json::object());
    for (auto& [name, value] : strings.items()) {
        // Only strings are kept, since the block holds NUL-terminated texts.
        if (!value.is_string())
            continue;
        block += name;
        block += '\0';
        block += value.get<std::string>();
        block += '\0';
    }
    // A final lone NUL is the empty name that stops VerQueryValueA's scan.
    block += '\0';
    return block;
}

// A damaged version record reads as none.
std::string BuildVersionBlock(GResource* res) {
    GBytes* bytes = Lookup(res, "/qzu/VERSION/1");
    if (!bytes)
        return "";
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    g_bytes_unref(bytes);
    // An empty string means no record to both callers.
    if (!doc.is_object())
        return "";
    // get<> throws on values of the wrong type, and any such error makes the whole record read as
    // none.
    try {
        return BuildVersionBlockFrom(doc);
    } catch (const nlohmann::json::exception&) {
        return "";
    }
}

// Runs `use` with the resource table of the module in `file`, loading it for the moment if need be.
template <class F> auto WithModuleFile(const std::string& file, F use) {
    // Real paths are compared, so a link or a relative path still matches the program or an
    // already loaded module.
    std::string host = ToHostPath(file);
    std::lock_guard lock(g_mutex);
    std::string real = RealPath(host);
    if (real == ProgramHostPath())
        return use(g_program.resources);
    for (auto& [dl, m] : g_loaded)
        if (m->hostPath == real)
            return use(m->resources);
    // A module that is not loaded is opened lazily just for this lookup and closed once `use`
    // returns, so `use` must copy out whatever it keeps.
    void* dl = host.empty() ? nullptr : ::dlopen(host.c_str(), RTLD_LAZY | RTLD_LOCAL);
    auto result = use(dl ? ResourcesOf(dl) : nullptr);
    if (dl)
        ::dlclose(dl);
    return result;
}

} // namespace

void SetProgramResources(void* resources) {
    std::lock_guard lock(g_mutex);
    g_program.resources = static_cast<GResource*>(resources);
    // Earlier HRSRC values of the program are released with the cache and must not be used after
    // this call.
    g_program.found.clear();
    g_program.stringsLoaded = false;
    g_program.strings.clear();
}

HMODULE LoadLibraryA(const std::string& path) {
    // kernel32 is matched by name alone and never reaches the file system or the loader.
    if (IsKernel32(path))
        return &g_kernel32;
    std::string host = ToHostPath(path);
    struct stat st {};
    // Only an existing regular file goes to dlopen; a missing path or a directory fails with
    // ERROR_MOD_NOT_FOUND.
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOW binds every symbol now, so a module with unresolved imports fails here rather than
    // at a later call.
    void* dl = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(193); // not a valid module
        return nullptr;
    }
    std::lock_guard lock(g_mutex);
    // A handle already in the map means the same object was opened again.
    if (auto it = g_loaded.find(dl); it != g_loaded.end()) {
        ::dlclose(dl); // the loader counts once per module
        ++it->second->refs;
        return it->second;
    }
    auto* m = new ModuleData;
    m->dl = dl;
    // The resolved path is what GetModuleHandleA and WithModuleFile match against.
    m->hostPath = RealPath(host);
    m->resources = ResourcesOf(dl);
    g_loaded[dl] = m;
    SetLastError(ERROR_SUCCESS);
    return m;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    FARPROC fn =
        module->system ? Kernel32Export(name) : (module->dl ? ::dlsym(module->dl, name) : nullptr);
    SetLastError(fn ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND);
    return fn;
}

BOOL FreeLibrary(HMODULE module) {
    // The program entry is static and not counted, so freeing it fails.
    if (!module || module == &g_program) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // kernel32 is static as well, but freeing it reports success and does nothing.
    if (module->system)
        return 1;
    std::lock_guard lock(g_mutex);
    // Each LoadLibraryA needs its own FreeLibrary. Only the last one closes the object and deletes
    // its entry, after which the handle must not be used.
    if (--module->refs > 0)
        return 1;
    g_loaded.erase(module->dl);
    ::dlclose(module->dl);
    delete module;
    return 1;
}

HMODULE GetModuleHandleA(const char* name) {
    if (!name)
        return &g_program;
    if (IsKernel32(name))
        return &g_kernel32;
    std::lock_guard lock(g_mutex);
    for (auto& [dl, m] : g_loaded) {
        // The whole base name is compared without case: "engine.dll" finds ".../Engine.dll", but a
        // name without its extension does not match.
        std::string base = m->hostPath.substr(m->hostPath.find_last_of('/') + 1);
        if (strcasecmp(base.c_str(), name) == 0)
            return m;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, std::string& path, DWORD size) {
    ModuleData* m = Resolve(module);
    if (m->system) {
        // kernel32's path is built from the current profile's Windows folder, not from any host
        // file.
        path = machine::Current()->profile.windows.windowsDirectory + "\\System32\\kernel32.dll";
    } else {
        path = FromHostPath(m == &g_program ? ProgramHostPath() : m->hostPath);
    }
    // Like Windows, a path longer than the buffer is cut and reported as such.
    if (path.size() >= size) {
        // A 20-character path with size 10 comes back as its first 9 characters and returns 10;
        // size 0 leaves it empty.
        path.resize(size ? size - 1 : 0);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    SetLastError(ERROR_SUCCESS);
    // On success the length excludes the terminator and so is below size.
    return static_cast<DWORD>(path.size());
}

HRSRC FindResourceA(HMODULE module, int id, const char* type) {
    // A numeric id is looked up as its decimal text: id 7 of type "HTML" becomes "/qzu/HTML/7".
    return FindResourceA(module, std::to_string(id), type);
}

HRSRC FindResourceA(HMODULE module, const std::string& name, const char* type) {
    ModuleData* m = Resolve(module);
    std::string key = "/qzu/" + std::string(type ? type : "") + "/" + name;
    std::lock_guard lock(g_mutex);
    // A cached handle is returned as is, so the same resource always yields the same HRSRC until
    // the cache is cleared.
    if (auto it = m->found.find(key); it != m->found.end())
        return it->second.get();
    GBytes* bytes = Lookup(m->resources, key);
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto info = std::make_unique<ResourceInfo>();
    info->bytes = bytes;
    // The map owns the ResourceInfo and its bytes until the module is freed or the program's
    // resources are replaced.
    return (m->found[key] = std::move(info)).get();
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    // There is no separate loading step, since the handle already holds the bytes.
    return resource;
}

const void* LockResource(HGLOBAL data) {
    // The pointer goes into bytes held by the module's cache and stays valid as long as that entry
    // does.
    return data ? g_bytes_get_data(data->bytes, nullptr) : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? static_cast<DWORD>(g_bytes_get_size(resource->bytes)) : 0;
}

int LoadStringA(HMODULE module, unsigned id, std::string& text) {
    ModuleData* m = Resolve(module);
    std::lock_guard lock(g_mutex);
    // The table is parsed under the lock on first use, then served from the map.
    LoadStrings(m);
    auto it = m->strings.find(id);
    if (it == m->strings.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    text = it->second;
    // The length counts UTF-8 bytes, which can exceed the number of characters.
    return static_cast<int>(text.size());
}

DWORD GetFileVersionInfoSizeA(const std::string& file, DWORD* handle) {
    if (handle)
        *handle = 0;
    // The whole block is built only to be measured; GetFileVersionInfoA builds it again.
    auto size = WithModuleFile(file, [](GResource* res) { return BuildVersionBlock(res).size(); });
    if (size == 0)
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return static_cast<DWORD>(size);
}

BOOL GetFileVersionInfoA(const std::string& file, DWORD, DWORD size, void* data) {
    std::string block = WithModuleFile(file, [](GResource* res) { return BuildVersionBlock(res); });
    if (block.empty() || !data) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    // As much as fits is copied even when the buffer is short; the call then fails with
    // ERROR_INSUFFICIENT_BUFFER.
    std::memcpy(data, block.data(), std::min<size_t>(size, block.size()));
    if (size < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return 1;
}

BOOL VerQueryValueA(const void* block, const std::string& subBlock, void** value, unsigned* size) {
    // A block that does not start with the VersionHeader magic fails without setting an error.
    if (!block || !value || std::memcmp(block, "QZUV", 4) != 0)
        return 0;
    auto* h = static_cast<const VersionHeader*>(block);
    auto give = [&](const void* p, size_t n) {
        *value = const_cast<void*>(p);
        if (size)
            *size = static_cast<unsigned>(n);
        return 1;
    };
    if (subBlock == "\\")
        return give(&h->fixed, sizeof h->fixed);
    if (strcasecmp(subBlock.c_str(), "\\VarFileInfo\\Translation") == 0)
        return give(&h->language, 2 * sizeof(WORD));
    char prefix[40];
    // Strings are reachable only under the block's own translation, formatted in lowercase hex and
    // compared without case. 0x0409 with 0x04B0 gives \StringFileInfo\040904b0\.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", h->language, h->codePage);
    if (strncasecmp(subBlock.c_str(), prefix, std::strlen(prefix)) != 0)
        return 0;
    std::string name = subBlock.substr(std::strlen(prefix));
    const char* p = reinterpret_cast<const char*>(h + 1);
    // Walks the name and value pairs after the header up to the empty name; a match's size counts
    // its terminating NUL.
    while (*p) {
        const char* key = p;
        const char* val = key + std::strlen(key) + 1;
        if (strcasecmp(key, name.c_str()) == 0)
            return give(val, std::strlen(val) + 1);
        p = val + std::strlen(val) + 1;
    }
    return 0;
}

} // namespace win
