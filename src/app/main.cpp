#include "app/ProgramModule.h"
#include "app/Startup.h"
#include "win/command_line.h"
#include "win/machine/machine.h"
#include "win/modules.h"
#include "win/system.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The program does not start half-configured: a broken machine profile stops it here.
    if (std::string error = win::machine::Open(); !error.empty()) {
        std::fprintf(stderr, "qelvari-zod-urizavu: %s\n", error.c_str());
        return 2;
    }
    RegisterProgramResources();
    // WinMain receives the arguments as Windows passes them: one line that splits back into them.
    std::string commandLine =
        win::BuildCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    int code = WinMain(win::GetModuleHandleA(nullptr), nullptr, commandLine, 1);
    // Threads may still run after ExitMe: the process ends without destroying the state under them.
    win::ExitProcess(static_cast<unsigned>(code));
}
