// mkisofs.exe: the stand-in of the CD image builder in the program's "Img" folder. It hands its
// arguments to the host's genisoimage, each machine path ("C:\...") turned into its host path,
// and genisoimage prints what it prints. Without genisoimage it says so and ends with 127.
#include "win/machine/host_path.h"
#include "win/machine/machine.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool IsMachinePath(const std::string& a) {
    return a.size() >= 3 && std::isalpha(static_cast<unsigned char>(a[0])) && a[1] == ':' &&
           (a[2] == '\\' || a[2] == '/');
}

} // namespace

int main(int argc, char** argv) {
    if (std::string err = win::machine::Open(); !err.empty()) {
        std::fprintf(stderr, "mkisofs.exe: %s\n", err.c_str());
        return 1;
    }
    auto m = win::machine::Current();
    std::vector<std::string> arguments{"genisoimage"};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (IsMachinePath(a)) {
            std::string host = win::machine::HostPathOf(*m, a);
            if (host.empty()) {
                std::fprintf(stderr, "mkisofs.exe: %s: no such drive on this machine\n", argv[i]);
                return 1;
            }
            a = host;
        }
        arguments.push_back(a);
    }
    std::vector<char*> args;
    for (std::string& a : arguments)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::fflush(nullptr);
    ::execvp("genisoimage", args.data());
    std::fprintf(stderr,
                 "mkisofs.exe: cannot run genisoimage (%s); install the Debian package "
                 "genisoimage\n",
                 std::strerror(errno));
    return 127;
}
