#include "app/ProgramModule.h"
#include "app/Startup.h"
#include "win/machine/machine.h"
#include "win/modules.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // The program does not start half-configured: a broken machine profile stops it here.
    if (std::string error = win::machine::Open(); !error.empty()) {
        std::fprintf(stderr, "qelvari-zod-urizavu: %s\n", error.c_str());
        return 2;
    }
    RegisterProgramResources();
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    return WinMain(win::GetModuleHandleA(nullptr), nullptr, commandLine, 1);
}
