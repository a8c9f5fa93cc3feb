// A command-line tool for the process and launcher tests, put into a machine's System32 folder:
//   lines N          N numbered lines on standard output (Lines() in LaunchTool.h)
//   args A...        each argument on its own line, in brackets
//   fail TEXT CODE   TEXT on standard error, then exit code CODE
//   sleep MS FILE    waits MS milliseconds, then creates the host file FILE
//   which            the host path of the running program
#include "support/LaunchTool.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lines" && argc == 3) {
        std::cout << qzutest::Lines(std::atoi(argv[2])) << std::flush;
    } else if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            std::cout << '[' << argv[i] << "]\n";
    } else if (mode == "fail" && argc == 4) {
        std::cerr << argv[2] << std::flush;
        return std::atoi(argv[3]);
    } else if (mode == "sleep" && argc == 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        std::ofstream(argv[3]) << "done\n";
    } else if (mode == "which") {
        char path[4096];
        ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        std::cout << std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
    } else {
        std::cerr << "launch tool: unknown mode\n";
        return 2;
    }
    return 0;
}
