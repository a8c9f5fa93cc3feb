// qzu-machine: creates a simulated machine, shows its state, plugs and unplugs drives, restarts
// it and switches it off and on.
#include "Reboot.h"
#include "win/machine/attached_drives.h"
#include "win/machine/boot_store.h"
#include "win/machine/disk_layout.h"
#include "win/machine/drive_firmware.h"
#include "win/machine/host_file.h"
#include "win/machine/machine.h"
#include "win/machine/registry_store.h"
#include "win/machine/services.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

// Same key as in Reboot.cpp; matched case-insensitively to list RunOnce values apart from the rest
// of the registry.
constexpr const char* kRunOnceKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Returns 2, apart from the 1 that every command's failure returns.
int Usage() {
    std::fprintf(
        stderr,
        "usage: qzu-machine create [--replace] <folder> [profile.json]\n"
        "           create a machine (default profile); --replace removes the profile and state\n"
        "           of a machine already in <folder> first\n"
        "       qzu-machine show [<folder>]   show letters, disks, the EFI partition's letter, "
        "drives,\n"
        "           services, the boot store, RunOnce values, registry, events\n"
        "       qzu-machine plug [<folder>] <drive>   plug a drive in: <drive> is a drive of the\n"
        "           profile's \"drives\" list as JSON text or a file holding it; \"number\" "
        "defaults\n"
        "           to the first free one, \"bus\" (sata, usb, ...) to sata\n"
        "       qzu-machine unplug [<folder>] <serial>   unplug the drive with that serial\n"
        "       qzu-machine reboot [--print-run-once] [<folder>]   restart: the entry the boot\n"
        "           store chooses starts (the update image's job when it is the program's\n"
        "           loader), then the RunOnce commands are deleted and started (with\n"
        "           --print-run-once, printed as \"run-once: <command>\" instead)\n"
        "       qzu-machine power-cycle [<folder>]   switch off and on: pending firmware runs\n"
        "Running programs of the machine are told of the disk's arrival or removal.\n"
        "The machine folder defaults to $QZU_MACHINE, else the per-user default machine.\n");
    return 2;
}

int Create(const std::string& folder, const char* profileFile, bool replace) {
    std::string text = win::machine::DefaultProfileText();
    // Without a profile file the default profile text is used.
    if (profileFile) {
        auto content = win::machine::ReadHostFile(profileFile);
        if (!content) {
            std::fprintf(stderr, "qzu-machine: %s: cannot be read\n", profileFile);
            return 1;
        }
        text = std::move(*content);
    }
    // An existing machine is refused here, before Create, unless --replace was given.
    if (!replace && win::machine::HoldsMachine(folder)) {
        std::fprintf(stderr,
                     "qzu-machine: %s holds a machine already; create --replace replaces it "
                     "whole\n",
                     folder.c_str());
        return 1;
    }
    if (std::string err = win::machine::Create(folder, text, replace); !err.empty()) {
        std::fprintf(stderr, "qzu-machine: %s\n", err.c_str());
        return 1;
    }
    std::printf("machine created in %s\n", folder.c_str());
    return 0;
}

// Registry types 1 and 2 are the string types (REG_SZ, REG_EXPAND_SZ); data "ab\0" prints as "ab"
// in quotes.
std::string Printable(const win::machine::RegValue& v) {
    if (v.type == 1 || v.type == 2) {
        std::string text = v.data;
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        return "\"" + text + "\"";
    }
    // Other types print as hex bytes: 0x01 0xff gives "01 ff "; byte[4] holds two digits, a space
    // and the NUL.
    std::string hex;
    char byte[4];
    for (unsigned char c : v.data) {
        std::snprintf(byte, sizeof byte, "%02x ", c);
        hex += byte;
    }
    return hex;
}

// Each EFI system partition with the letters that lead to its folder now.
void ShowEfiPartitions(const win::machine::Machine& m) {
    std::printf("\nEFI system partition:\n");
    for (const auto& d : win::machine::CurrentDisks(m))
        for (size_t i = 0; i < d.partitions.size(); ++i) {
            const auto& p = d.partitions[i];
            if (p.kind != "efi")
                continue;
            std::string letters;
            // Several letters may lead to one folder and are joined as "C:, E:"; a partition
            // without a folder always shows "no letter".
            for (char c : m.AssignedLetters())
                if (!p.folder.empty() && m.HostFolderOfDrive(c) == m.folder + "/" + p.folder)
                    letters += std::string(letters.empty() ? "" : ", ") + c + ":";
            std::printf("  PhysicalDrive%d partition %zu: %s\n", d.number, i + 1,
                        letters.empty() ? "no letter" : letters.c_str());
        }
}

// Makes the machine in `folder` (else the default one) current; false after reporting why not.
bool OpenMachine(const std::string& folder) {
    // Setting the variable before Open makes Open use this folder; an empty folder keeps
    // $QZU_MACHINE or the default machine.
    if (!folder.empty())
        ::setenv(win::machine::kMachineVariable, folder.c_str(), 1);
    if (std::string err = win::machine::Open(); !err.empty()) {
        std::fprintf(stderr, "qzu-machine: %s\n", err.c_str());
        return false;
    }
    return true;
}

int Show(const std::string& folder) {
    if (!OpenMachine(folder))
        return 1;
    auto m = win::machine::Current();
    const auto& w = m->profile.windows;
    std::printf("Machine %s (%s)\n", m->profile.name.c_str(), m->folder.c_str());
    std::printf("Windows %u.%u build %u %s, product type %u, %s%s; user %s%s\n", w.major, w.minor,
                w.build, w.servicePack.c_str(), w.productType, w.architecture.c_str(),
                w.wow64 ? " (WOW64)" : "", m->profile.userName.c_str(),
                m->profile.administrator ? " (administrator)" : "");
    std::printf("\nDrive letters:\n");
    for (char c : m->AssignedLetters())
        std::printf("  %c: -> %s\n", c, m->HostFolderOfDrive(c).c_str());
    std::printf("\nDisks:\n");
    for (const auto& d : win::machine::CurrentDisks(*m)) {
        std::printf("  PhysicalDrive%d %s %s%s%s, %llu sectors\n", d.number, d.style.c_str(),
                    d.bus.c_str(), d.removable ? " removable" : "", d.offline ? " offline" : "",
                    static_cast<unsigned long long>(d.sectors));
        for (const auto& p : d.partitions)
            std::printf("    %-8s %-6s %s\n", p.kind.c_str(), p.filesystem.c_str(),
                        p.letter.empty() ? "" : (p.letter + ":").c_str());
    }
    ShowEfiPartitions(*m);
    std::printf("\nDrives (engine):\n");
    // The firmware state is read once; each drive looks itself up by serial, and "pending" shows
    // only when a revision waits.
    auto firmware = win::machine::ReadDriveFirmware();
    for (const auto& d : m->profile.drives) {
        auto it = firmware.find(d.serial);
        std::string pending = it != firmware.end() && !it->second.pending.empty()
                                  ? " (pending " + it->second.pending + " at the next power cycle)"
                                  : "";
        std::printf("  %-28s %-16s PhysicalDrive%d  firmware %s%s\n", d.model.c_str(),
                    d.serial.c_str(), d.number, win::machine::RunningRevision(d, firmware).c_str(),
                    pending.c_str());
    }
    std::printf("\nServices:\n");
    for (const auto& [name, state] : win::machine::ServiceStates(*m))
        std::printf("  %-24s %s\n", name.c_str(), state.c_str());
    std::printf("\nBoot store:\n");
    nlohmann::json store = win::machine::ReadBootStore(*m);
    std::string listing = win::machine::BootListing(store, win::machine::AllBootEntries(store));
    // Carriage returns are removed so lines split on '\n' alone.
    std::erase(listing, '\r');
    // Starts at index 1, so the listing's first character is not printed; empty lines are printed
    // without the indent.
    for (size_t start = 1; start < listing.size();) {
        size_t end = listing.find('\n', start);
        std::string line = listing.substr(start, end - start);
        std::printf("%s%s\n", line.empty() ? "" : "  ", line.c_str());
        start = end + 1;
    }
    std::printf("\nRunOnce values:\n");
    // Read once and used both for the RunOnce section and the full registry.
    auto registry = win::machine::registry::All(m->folder);
    for (const auto& [key, values] : registry)
        if (::strcasecmp(key.c_str(), kRunOnceKey) == 0)
            for (const auto& [name, value] : values)
                std::printf("  %s = %s\n", name.c_str(), Printable(value).c_str());
    std::printf("\nRegistry:\n");
    for (const auto& [key, values] : registry) {
        std::printf("  [%s]\n", key.c_str());
        for (const auto& [name, value] : values)
            std::printf("    %s = %s\n", name.empty() ? "(default)" : name.c_str(),
                        Printable(value).c_str());
    }
    auto events = win::machine::ReadEvents(m->folder);
    // A record changed by hand shows its fields as far as they are readable.
    auto number = [](const nlohmann::json& e, const char* key) {
        auto it = e.find(key);
        // A missing field or one that is not an unsigned number shows as 0.
        return it != e.end() && it->is_number_unsigned() ? it->get<unsigned>() : 0u;
    };
    std::printf("\nRestart and power-off requests:\n");
    for (const auto& e : events) {
        // Only restart and power-off requests are summarised here; the full log follows.
        if (e["kind"] != "exit_windows")
            continue;
        auto request = e.find("request");
        auto accepted = e.find("accepted");
        std::printf("  %s (flags 0x%x, reason 0x%08x): %s\n",
                    request != e.end() && request->is_string() ? request->get<std::string>().c_str()
                                                               : "?",
                    number(e, "flags"), number(e, "reason"),
                    accepted != e.end() && *accepted == true ? "accepted" : "refused");
    }
    std::printf("\nEvent log:\n");
    for (const auto& e : events)
        std::printf("  %s\n", e.dump().c_str());
    return 0;
}

// `drive` is JSON text when it starts with '{', else a file holding it.
int Plug(const std::string& folder, const std::string& drive) {
    // Text starting with '{' is taken as the JSON itself.
    std::optional<std::string> text = drive;
    if (drive.empty() || drive[0] != '{') {
        std::string error;
        // Anything else, the empty string included, is read as a file; ReadHostFile supplies the
        // message.
        if (!(text = win::machine::ReadHostFile(drive, &error))) {
            std::fprintf(stderr, "qzu-machine: %s\n", error.c_str());
            return 1;
        }
    }
    // Parses without throwing; invalid text comes back as a discarded value.
    auto request = nlohmann::json::parse(*text, nullptr, false);
    if (request.is_discarded()) {
        std::fprintf(stderr, "qzu-machine: %s: not valid JSON\n", drive.c_str());
        return 1;
    }
    // The JSON is checked before the machine is opened, so bad input fails without opening it.
    if (!OpenMachine(folder))
        return 1;
    if (std::string err = win::machine::PlugDrive(request); !err.empty()) {
        std::fprintf(stderr, "qzu-machine: %s\n", err.c_str());
        return 1;
    }
    std::printf("plugged %s\n", request["serial"].get<std::string>().c_str());
    return 0;
}

int Unplug(const std::string& folder, const std::string& serial) {
    if (!OpenMachine(folder))
        return 1;
    if (std::string err = win::machine::UnplugDrive(serial); !err.empty()) {
        std::fprintf(stderr, "qzu-machine: %s\n", err.c_str());
        return 1;
    }
    std::printf("unplugged %s\n", serial.c_str());
    return 0;
}

int Reboot(const std::string& folder, bool printRunOnce) {
    if (!OpenMachine(folder))
        return 1;
    auto m = win::machine::Current();
    std::string error;
    reboot::StartedEntry entry = reboot::ChooseEntry(*m, error);
    // An unsaved boot sequence is reported, but the restart goes on.
    if (!error.empty())
        std::fprintf(stderr, "qzu-machine: %s\n", error.c_str());
    if (entry.identifier.empty())
        std::printf("started: no entry (the boot store names none)\n");
    else
        std::printf("started: %s \"%s\"%s\n", entry.identifier.c_str(), entry.description.c_str(),
                    entry.updateLoader ? " (the update loader)" : "");
    // The update job and its result file happen only when the program's loader started.
    if (entry.updateLoader) {
        BootUpdateResult result = reboot::RunUpdateImage(*m, entry);
        // Logged before the result file is written, so the event exists even when writing fails.
        win::machine::LogEvent("boot_update", {{"drive", result.drive},
                                               {"old", result.oldRevision},
                                               {"sent", result.sentRevision},
                                               {"outcome", OutcomeCode(result.outcome)},
                                               {"reason", result.reason}});
        std::printf("update image: drive %s, %s -> %s: %s (%s)\n",
                    result.drive.empty() ? "?" : result.drive.c_str(),
                    result.oldRevision.empty() ? "?" : result.oldRevision.c_str(),
                    result.sentRevision.empty() ? "?" : result.sentRevision.c_str(),
                    OutcomeCode(result.outcome), result.reason.c_str());
        std::string path = reboot::ResultPath(entry);
        // The image records every outcome, also when the menu's folder was missing.
        std::error_code ignored;
        // The menu's folder may be missing; it is created and any error ignored, since the write
        // reports failure.
        std::filesystem::create_directories(path.substr(0, path.rfind('/')), ignored);
        if (win::machine::WriteFileAtomically(path, FormatBootUpdateResult(result), 0644, error))
            std::printf("result: %s\n", path.c_str());
        else
            std::fprintf(stderr, "qzu-machine: %s\n", error.c_str());
    }
    // The restart is logged after any update job and before RunOnce commands are taken.
    win::machine::LogEvent("restart",
                           {{"entry", entry.identifier}, {"update_loader", entry.updateLoader}});
    // With --print-run-once the values are still deleted from the registry, only printed instead
    // of started.
    for (const auto& run : reboot::TakeRunOnceCommands(*m)) {
        if (printRunOnce) {
            std::printf("run-once: %s\n", run.command.c_str());
            continue;
        }
        std::string failure = reboot::StartCommand(run.command);
        std::printf("run-once %s: %s%s\n", run.name.c_str(), run.command.c_str(),
                    failure.empty() ? " (started)" : (" (not started: " + failure + ")").c_str());
    }
    return 0;
}

int PowerCycle(const std::string& folder) {
    if (!OpenMachine(folder))
        return 1;
    if (!win::machine::PowerCycle()) {
        std::fprintf(stderr, "qzu-machine: the drives' firmware state cannot be saved\n");
        return 1;
    }
    std::printf("switched off and on\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    if (command == "create") {
        // "--replace" is accepted anywhere among the operands.
        std::vector<const char*> operands;
        bool replace = false;
        for (int i = 2; i < argc; ++i) {
            if (std::string(argv[i]) == "--replace")
                replace = true;
            else
                operands.push_back(argv[i]);
        }
        // One or two operands; any other count falls through to Usage at the end.
        if (operands.size() == 1 || operands.size() == 2)
            return Create(operands[0], operands.size() == 2 ? operands[1] : nullptr, replace);
    }
    if (command == "show" && argc <= 3)
        return Show(argc == 3 ? argv[2] : "");
    if ((command == "plug" || command == "unplug") && (argc == 3 || argc == 4)) {
        // The operand is always last and the folder optional: "plug /m d.json" has argc 4 and
        // folder "/m".
        std::string folder = argc == 4 ? argv[2] : "", operand = argv[argc - 1];
        return command == "plug" ? Plug(folder, operand) : Unplug(folder, operand);
    }
    if (command == "reboot") {
        // The option counts only right after "reboot": "reboot --print-run-once /m" gives rest 1
        // and folder "/m", while "reboot /m --print-run-once" gives rest 2 and ends in Usage.
        bool print = argc >= 3 && std::string(argv[2]) == "--print-run-once";
        int rest = argc - 2 - (print ? 1 : 0);
        if (rest <= 1)
            return Reboot(rest == 1 ? argv[argc - 1] : "", print);
    }
    // At most one operand, the folder.
    if (command == "power-cycle" && argc <= 3)
        return PowerCycle(argc == 3 ? argv[2] : "");
    return Usage();
}
