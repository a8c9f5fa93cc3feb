/*
 * Sets the launch type, the debug switch and the header-check flag from options found as
 * substrings of the upper-cased command line. Each of these is reset first, so a call never keeps
 * an earlier call's options.
 */
#include "app/CommandLine.h"

#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"

#include <algorithm>
#include <cctype>

void CheckArguments(const std::string& commandLine) {
    const char* module = "DriverUtility";
    // Options are found anywhere in the line, in any case and order, without separators.
    std::string upper = commandLine;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Plain substring search: "-debugger" also turns on debug mode, and "-error" matches as well
    // as "-ERROR".
    auto has = [&](const char* option) { return upper.find(option) != std::string::npos; };

    g_UpdaterInfo.launch_type = LAUNCH_NORMAL;
    SetDebugMode(false);
    g_UpdaterInfo.m_bNoFwCheck = 0;

    if (has("-DEBUG")) {
        SetDebugMode(true);
        DebugTrace("%s--CheckArguments: Launch in debug mode\n", module);
    }
    if (has("-NOFWCHECK")) {
        g_UpdaterInfo.m_bNoFwCheck = 1;
        DebugTrace("%s--CheckArguments: No firmware header check\n", module);
    }
    if (has("-ERROR"))
        SetDebugMode(true);
    if (has("-ICLEAN")) {
        g_UpdaterInfo.launch_type = LAUNCH_CLEANUP;
        DebugTrace("%s--CheckArguments: Launch from runOnce\n", module);
    }
    // The order of checks sets precedence: with both -ICLEAN and -TEST, TEST wins, and -HELP
    // overrides either.
    if (has("-TEST")) {
        g_UpdaterInfo.launch_type = LAUNCH_TEST;
        DebugTrace("%s--CheckArguments: Launch TEST mode\n", module);
    }
    if (has("-HELP"))
        g_UpdaterInfo.launch_type = LAUNCH_HELP;
    // -SERIAL changes no state; it only adds a trace line.
    if (has("-SERIAL"))
        DebugTrace("%s--CheckArguments: Launch from cmdLine\n", module);
}
