// bcdedit: the machine's stand-in for the Windows boot configuration tool. It lists the entries
// of the machine's boot store (/enum, /enum all, /enum {id}) and changes them (/copy, /create,
// /set, /delete, /bootsequence), printing what the real tool prints, with CR LF line ends. Every
// command is recorded in the event log; the profile's "bcdedit" failure makes it fail or stall.
#include "Commands.h"

#include "win/machine/machine.h"
#include "win/machine/tool_stall.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + w;
    return line;
}

} // namespace

int main(int argc, char** argv) {
    if (std::string err = win::machine::Open(); !err.empty()) {
        std::fprintf(stderr, "bcdedit: %s\n", err.c_str());
        return 1;
    }
    auto m = win::machine::Current();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string command = Joined(arguments);
    bcdedit::Outcome outcome;
    const win::machine::ToolFailure& failure = m->profile.bcdedit;
    win::machine::StallIfAsked(failure, "bcdedit", command);
    if (failure.On(command) && failure.fail == "exit")
        outcome.exitCode = 1;
    else if (failure.On(command))
        outcome = bcdedit::Failure("The boot configuration data store could not be opened.\r\n"
                                   "The requested system device cannot be found.");
    else if (!m->profile.administrator)
        outcome = bcdedit::Failure("The boot configuration data store could not be opened.\r\n"
                                   "Access is denied.");
    else
        outcome = bcdedit::Run(*m, arguments);
    std::fwrite(outcome.text.data(), 1, outcome.text.size(), stdout);
    std::string said = outcome.text.substr(0, outcome.text.find('\r'));
    win::machine::LogEvent("bcdedit", {{"command", command},
                                       {"result", outcome.exitCode == 0 ? "ok" : "failed"},
                                       {"said", outcome.exitCode == 0 ? "" : said}});
    return outcome.exitCode;
}
