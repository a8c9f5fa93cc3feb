#include "win/paths.h"

#include "win/machine/host_path.h"
#include "win/machine/machine.h"

namespace win {

std::string ToHostPath(const std::string& winPath, LastLink last) {
    // Z: is the host root on every machine, so a process with no machine (a test's child
    // runner) can name host files without opening one.
    if (winPath.size() >= 2 && (winPath[0] == 'Z' || winPath[0] == 'z') && winPath[1] == ':') {
        static const machine::Machine hostOnly;
        return machine::HostPathOf(hostOnly, winPath, last);
    }
    return machine::HostPathOf(*machine::Current(), winPath, last);
}

std::string FromHostPath(const std::string& hostPath) {
    std::string out = "Z:";
    for (char c : hostPath)
        out += c == '/' ? '\\' : c;
    return out;
}

} // namespace win
