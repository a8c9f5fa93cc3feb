#include "win/paths.h"

#include "win/machine/host_path.h"
#include "win/machine/machine.h"

namespace win {

std::string ToHostPath(const std::string& winPath, LastLink last) {
    return machine::HostPathOf(*machine::Current(), winPath, last);
}

std::string FromHostPath(const std::string& hostPath) {
    std::string out = "Z:";
    for (char c : hostPath)
        out += c == '/' ? '\\' : c;
    return out;
}

} // namespace win
