#pragma once
// The simulated restart: the entry the boot store chooses starts; when it is the program's
// update loader the update image's job runs (menu, drive, "update.flu", result file); then the
// RunOnce commands run, each deleted first, as Windows does at the next logon.
#include "boot/UpdateResultText.h"
#include "win/machine/machine.h"

#include <optional>
#include <string>
#include <vector>

namespace reboot {

/// Which entry started and where its loader's files lie.
struct StartedEntry {
    std::string identifier;    ///< stored identifier; empty when the store chose none
    std::string description;   ///< its description
    bool updateLoader = false; ///< the program's placed loader ("\EFI\Boot\shim.efi", "\grldr.mbr")
    bool uefi = false;         ///< chosen by the firmware boot manager's display order
    std::string root;          ///< host folder of the loader's partition; empty when unknown
};

/// Chooses the entry that starts: UEFI, the first of {fwbootmgr}'s display order; legacy, the
/// first of {bootmgr}'s one-time boot sequence (then cleared), else its default. Empty
/// identifier when the store names none. `error` is set when the cleared sequence cannot be
/// saved.
StartedEntry ChooseEntry(const win::machine::Machine& m, std::string& error);

/// The update image's job on the loader's root: reads the menu ("EFI\Ubuntu\grub.cfg" on UEFI,
/// "menu.lst" on legacy), finds the drive by the serial number it names, sends
/// "EFI\Qelvari\update.flu" as the drive takes it (mode 0x0E when the drive has it, else 0x03)
/// and records the revision in the machine's firmware state. Never fails: whatever is missing
/// becomes the outcome.
BootUpdateResult RunUpdateImage(const win::machine::Machine& m, const StartedEntry& entry);

/// Host path of the result file beside the menu of `entry`.
std::string ResultPath(const StartedEntry& entry);

/// One RunOnce value, deleted from the registry when taken.
struct RunOnceCommand {
    std::string name;
    std::string command;
};

/// Takes every value under HKLM's RunOnce key out of the registry, in name order.
std::vector<RunOnceCommand> TakeRunOnceCommands(const win::machine::Machine& m);

/// Starts `command` (a Windows command line) without waiting for it; "" or why it did not start.
std::string StartCommand(const std::string& command);

} // namespace reboot
