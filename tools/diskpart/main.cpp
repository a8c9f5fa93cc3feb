// diskpart: the machine's stand-in for the Windows disk tool. "diskpart /s FILE" (or -s) runs a
// script: select disk/partition, assign and remove a drive letter, delete a partition, take a
// disk online or offline, rescan, exit. It acts on the machine's disks under the machine's lock and
// records every command in the event log; the first failing command ends the run with its exit
// code. The profile's "diskpart" stall stops it at a script line until it is killed.
#include "Session.h"

#include "win/machine/host_file.h"
#include "win/machine/host_path.h"
#include "win/machine/state_file.h"
#include "win/machine/tool_stall.h"

#include <cstdio>
#include <strings.h>

int main(int argc, char** argv) {
    if (std::string err = win::machine::Open(); !err.empty()) {
        std::fprintf(stderr, "diskpart: %s\n", err.c_str());
        return 1;
    }
    if (argc != 3 || (::strcasecmp(argv[1], "/s") != 0 && ::strcasecmp(argv[1], "-s") != 0)) {
        std::printf("Usage: diskpart /s <script file>\n");
        return 1;
    }
    auto m = win::machine::Current();
    std::printf("\nDiskPart, disk tool of the simulated machine\n\nOn computer: %s\n",
                m->profile.name.c_str());
    win::machine::StateLock lock(m->folder + "/state");
    auto script = win::machine::ReadHostFile(win::machine::HostPathOf(*m, argv[2]));
    if (!script) {
        std::printf("\nThe script file %s cannot be read.\n", argv[2]);
        win::machine::LogEvent("diskpart", {{"script", argv[2]}, {"result", "unreadable"}});
        return diskpart::kScriptUnreadable;
    }
    diskpart::Session session(*m);
    size_t start = 0;
    while (start < script->size()) {
        size_t end = std::min(script->find('\n', start), script->size());
        bool exit = false;
        std::string line = script->substr(start, end - start);
        win::machine::StallIfAsked(m->profile.diskpart, "diskpart", line);
        int result = session.Run(line, exit);
        if (result != diskpart::kDone || exit)
            return result;
        start = end + 1;
    }
    return diskpart::kDone;
}
