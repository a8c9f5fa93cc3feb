// cmd.exe: the machine's stand-in for the Windows command interpreter, enough for the batch files
// the program writes: "cmd.exe /c <batch file> [parameters]" runs the file with the parameters
// as %1..%9 (split at blanks, quotes kept), in the current folder, and ends with the last
// ERRORLEVEL. Paths in the batch file are the machine's Windows paths.
#include "Batch.h"
#include "Commands.h"

#include "win/machine/host_path.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3 || ::strcasecmp(argv[1], "/c") != 0) {
        std::fprintf(stderr, "cmd.exe: usage: cmd.exe /c <batch file> [parameters]\n");
        return 1;
    }
    if (std::string err = win::machine::Open(); !err.empty()) {
        std::fprintf(stderr, "cmd.exe: %s\n", err.c_str());
        return 1;
    }
    auto m = win::machine::Current();
    std::string file = argv[2];
    std::ifstream in(cmd::HostPath(*m, file), std::ios::binary);
    if (!in) {
        std::fprintf(stdout,
                     "'%s' is not recognized as an internal or external command,\r\n"
                     "operable program or batch file.\r\n",
                     file.c_str());
        return 9009;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    std::string parameterText;
    for (int i = 3; i < argc; ++i)
        parameterText += (i > 3 ? " " : "") + std::string(argv[i]);
    return cmd::RunBatch(*m, file, lines, cmd::SplitWords(parameterText));
}
