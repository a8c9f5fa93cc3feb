#include "win/machine/host_path.h"

#include <cctype>

namespace win::machine {
namespace {

std::string Normalise(const std::string& root, const std::string& rest) {
    std::string out = root;
    for (char c : rest) {
        if (c == '\\')
            c = '/';
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    return out;
}

} // namespace

std::string HostPathOf(const Machine& m, const std::string& winPath) {
    if (winPath.rfind("\\\\", 0) == 0 || winPath.rfind("//", 0) == 0)
        return ""; // UNC and device names are not files
    if (winPath.size() >= 2 && winPath[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(winPath[0]))) {
        std::string root = m.HostFolderOfDrive(winPath[0]);
        if (root.empty())
            return "";
        return Normalise(root.back() == '/' ? root : root + "/", winPath.substr(2));
    }
    return Normalise("", winPath);
}

} // namespace win::machine
