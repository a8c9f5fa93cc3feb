// net: the machine's stand-in for the Windows service command. "net stop NAME" and
// "net start NAME" change the state of a service of the machine; "net start" lists the running
// ones. Each change is recorded in the machine's event log.
#include "win/machine/machine.h"
#include "win/machine/services.h"
#include "win/machine/state_file.h"

#include <cstdio>
#include <string>
#include <strings.h>

namespace {

using win::machine::Machine;

// Returned by every failed service change; a syntax error returns 1 instead.
constexpr int kFailed = 2;

// Always returns kFailed, so a caller can return it directly; Change ignores it and keeps its own
// result.
int HelpMessage(const char* text, int number) {
    std::printf("%s\n\nMore help is available by typing NET HELPMSG %d.\n\n", text, number);
    return kFailed;
}

// Only services whose state is exactly "running" are listed; listing always succeeds with 0.
int ListRunning(const Machine& m) {
    std::printf("These Windows services are started:\n\n");
    for (const auto& [name, state] : win::machine::ServiceStates(m))
        if (state == "running")
            std::printf("   %s\n", name.c_str());
    std::printf("\nThe command completed successfully.\n\n");
    return 0;
}

// Stops or starts a service, reading and changing its state under the machine's lock.
int Change(const Machine& m, bool start, const std::string& asked) {
    const char* command = start ? "start" : "stop";
    // Held until the function returns, so the state read, the state write and the log entry cannot
    // interleave with another tool of the machine.
    win::machine::StateLock lock(m.folder + "/state");
    // Empty when the asked name matches no service of the machine.
    std::string name = win::machine::ServiceName(m, asked);
    std::string outcome;
    int result = kFailed;
    // Checked first, so a non-administrator gets "access denied" even for an unknown name.
    if (!m.profile.administrator) {
        std::printf("System error 5 has occurred.\n\nAccess is denied.\n\n");
        outcome = "access denied";
    } else if (name.empty()) {
        HelpMessage("The service name is invalid.", 2185);
        outcome = "no such service";
    } else if ((win::machine::ServiceStates(m)[name] == "running") == start) {
        if (start)
            HelpMessage("The requested service has already been started.", 2182);
        else
            HelpMessage(("The " + name + " service is not started.").c_str(), 3521);
        outcome = start ? "already running" : "not started";
    } else if (!win::machine::SetServiceState(m, name, start ? "running" : "stopped")) {
        std::printf("System error 1053 has occurred.\n\nThe service did not respond to the start "
                    "or control request in a timely fashion.\n\n");
        outcome = "state not saved";
    } else {
        std::printf("The %s service is %s.\nThe %s service was %s successfully.\n\n", name.c_str(),
                    start ? "starting" : "stopping", name.c_str(), start ? "started" : "stopped");
        outcome = start ? "running" : "stopped";
        result = 0;
    }
    // Logs the name as typed, not the resolved one, and does so on every path.
    win::machine::LogEvent("service", {{"command", command}, {"name", asked}, {"result", outcome}});
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (std::string err = win::machine::Open(); !err.empty()) {
        std::fprintf(stderr, "net: %s\n", err.c_str());
        return 1;
    }
    auto m = win::machine::Current();
    // Both words match case-insensitively, so "START" and "Stop" work.
    std::string command = argc > 1 ? argv[1] : "";
    bool start = ::strcasecmp(command.c_str(), "start") == 0;
    bool stop = ::strcasecmp(command.c_str(), "stop") == 0;
    // "net start" with no name lists the running services.
    if (start && argc == 2)
        return ListRunning(*m);
    // Exactly one service name; more or fewer arguments fall through to the syntax text.
    if ((start || stop) && argc == 3)
        return Change(*m, start, argv[2]);
    std::printf("The syntax of this command is:\n\nNET STOP service\nNET START [service]\n\n");
    return 1;
}
