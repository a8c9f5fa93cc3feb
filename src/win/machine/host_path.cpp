#include "win/machine/host_path.h"

#include <cctype>
#include <climits>
#include <deque>
#include <optional>
#include <unistd.h>
#include <vector>

namespace win::machine {
namespace {

// As many link hops as the Linux kernel follows in one lookup.
constexpr int kMaxLinkHops = 40;

using Names = std::vector<std::string>;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool StartsWithDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// Splits where `isSeparator` says; doubled separators give no empty names.
Names Split(const std::string& text, bool (*isSeparator)(char)) {
    Names names;
    std::string name;
    for (char c : text) {
        if (!isSeparator(c)) {
            name += c;
        } else if (!name.empty()) {
            names.push_back(std::move(name));
            name.clear();
        }
    }
    if (!name.empty())
        names.push_back(std::move(name));
    return names;
}

// "." stays where it is and ".." takes the last name away, never going above the root.
void Step(Names& names, std::string name) {
    if (name == "..") {
        if (!names.empty())
            names.pop_back();
    } else if (name != ".") {
        names.push_back(std::move(name));
    }
}

std::string Join(const std::string& root, const Names& names) {
    std::string out = root;
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    for (const std::string& name : names)
        out += "/" + name;
    return out.empty() ? "/" : out;
}

std::optional<std::string> LinkTarget(const std::string& host) {
    char target[PATH_MAX];
    ssize_t n = ::readlink(host.c_str(), target, sizeof target);
    if (n < 0 || static_cast<size_t>(n) >= sizeof target)
        return std::nullopt;
    return std::string(target, static_cast<size_t>(n));
}

// Follows links the way a lookup confined to `root` does: an absolute target starts again at
// the root and ".." in a target stops there. A missing name is no link, so what follows it
// resolves by name. Nullopt when the hops run out (a loop).
std::optional<Names> ResolveWithin(const std::string& root, const Names& names, bool keepLast) {
    std::deque<std::string> pending(names.begin(), names.end());
    Names done;
    int hops = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        bool named = name != "." && name != "..";
        Step(done, std::move(name));
        if (!named || (keepLast && pending.empty()))
            continue;
        auto target = LinkTarget(Join(root, done));
        if (!target)
            continue;
        if (++hops > kMaxLinkHops)
            return std::nullopt;
        done.pop_back();
        if (!target->empty() && target->front() == '/')
            done.clear();
        Names parts = Split(*target, [](char c) { return c == '/'; });
        pending.insert(pending.begin(), parts.begin(), parts.end());
    }
    return done;
}

} // namespace

std::string HostPathOf(const Machine& m, const std::string& winPath, LastLink last) {
    if (winPath.size() >= 2 && IsSeparator(winPath[0]) && IsSeparator(winPath[1]))
        return ""; // UNC and device names are not files
    char drive = 0;
    std::string rest = winPath;
    if (StartsWithDrive(winPath)) {
        drive = winPath[0];
        rest = winPath.substr(2);
    } else if (const std::string* system = EnvironmentValue(m.profile, "SystemDrive");
               system && StartsWithDrive(*system)) {
        drive = (*system)[0];
    }
    // Every drive's current folder is its root, so "X:name" and "name" start there too.
    std::string root = drive ? m.HostFolderOfDrive(drive) : "";
    if (root.empty())
        return "";
    Names names;
    for (std::string& name : Split(rest, IsSeparator))
        Step(names, std::move(name));
    bool keepLast = last == LastLink::Keep;
    // A trailing slash would make the host follow a kept link; Windows does not.
    bool trailing = !keepLast && !rest.empty() && IsSeparator(rest.back());
    // Within the host root the kernel's own lookup is already the confined one.
    if (root != "/") {
        auto resolved = ResolveWithin(root, names, keepLast);
        if (!resolved)
            return "";
        names = std::move(*resolved);
    }
    std::string host = Join(root, names);
    return (trailing || names.empty()) && host.back() != '/' ? host + "/" : host;
}

} // namespace win::machine
