/*
 * Simulates what a restart does, in the order the caller uses these functions. ChooseEntry reads
 * the boot store and picks the entry: the first of {fwbootmgr}'s display order when that entry
 * exists, else {bootmgr}'s one-time sequence (erased from the store) or its default.
 * DescribeLoader then decides whether that entry is the program's loader and finds the host folder
 * of its partition. Only for that loader does the caller run RunUpdateImage, which turns every
 * missing piece or drive failure into an outcome, and ResultPath places the result beside the
 * menu. TakeRunOnceCommands then deletes each RunOnce value before StartCommand launches it
 * without waiting.
 */
#include "Reboot.h"

#include "FirmwareImageCheck.h"
#include "boot/BootMenuText.h"
#include "win/command_line.h"
#include "win/machine/boot_store.h"
#include "win/machine/disk_layout.h"
#include "win/machine/drive_firmware.h"
#include "win/machine/host_file.h"
#include "win/machine/registry_store.h"
#include "win/process.h"

#include <strings.h>

namespace reboot {
namespace {

using nlohmann::json;

// Compared case-insensitively with each registry key name.
constexpr const char* kRunOnceKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Both loader paths are compared case-insensitively with the entry's "path" element.
constexpr const char* kUefiLoader = "\\EFI\\Boot\\shim.efi";
constexpr const char* kLegacyLoader = "\\grldr.mbr";
// A device element starting with this names a partition by its number counted over all disks.
constexpr const char* kVolumePrefix = "partition=\\Device\\HarddiskVolume";
constexpr const char* kFfuCommand = "ffu";
// Chosen by the drive's mode0E flag; only the next-power-cycle choice changes how ActivateFirmware
// records the revision.
constexpr uint8_t kModeImmediate = 0x03;
constexpr uint8_t kModeNextPowerCycle = 0x0E;

bool SameText(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

// The partition a "device" element names: "partition=X:" by its letter, or
// "partition=\Device\HarddiskVolumeN", the N-th partition counted over the disks in order.
// Null when it names none.
std::optional<win::machine::Partition>
DevicePartition(const win::machine::Machine& m, const std::string& device, std::string& root) {
    std::vector<win::machine::Disk> disks = win::machine::CurrentDisks(m);
    // Exactly "partition=" plus a letter and a colon: "partition=c:" has 12 characters, device[10]
    // is 'c' and device[11] is ':'.
    if (device.size() == 12 && device.compare(0, 10, "partition=") == 0 && device[11] == ':') {
        // The letter is upper-cased first; root becomes the host folder that letter leads to,
        // empty when none.
        root = m.HostFolderOfDrive(static_cast<char>(::toupper(device[10])));
        for (const auto& d : disks)
            for (const auto& p : d.partitions)
                if (!p.folder.empty() && m.folder + "/" + p.folder == root)
                    return p;
        // A letter whose folder is no partition's folder gives a default Partition with an empty
        // kind, so it can never count as an EFI partition; a letter with no folder gives null.
        return root.empty() ? std::nullopt : std::optional(win::machine::Partition{});
    }
    const std::string prefix = kVolumePrefix;
    // The prefix matches case-insensitively and must be followed by at least one character.
    if (device.size() <= prefix.size() ||
        ::strncasecmp(device.c_str(), kVolumePrefix, prefix.size()) != 0)
        return std::nullopt;
    const std::string number = device.substr(prefix.size());
    // Digits only and at most four of them, so stoul cannot overflow.
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 4)
        return std::nullopt;
    // Counting is 1-based over disks in CurrentDisks order: with two partitions on the first disk
    // and three on the second, "HarddiskVolume4" is the second disk's second partition; 0 never
    // matches.
    size_t wanted = std::stoul(number), seen = 0;
    for (const auto& d : disks)
        for (const auto& p : d.partitions)
            if (++seen == wanted) {
                // A partition without a folder yields an empty root, which makes DescribeLoader
                // stop.
                root = p.folder.empty() ? "" : m.folder + "/" + p.folder;
                return p;
            }
    return std::nullopt;
}

// A missing or non-string element reads as an empty string.
std::string Element(const json& entry, const char* name) {
    const json& elements = entry["elements"];
    auto it = elements.find(name);
    return it != elements.end() && it->is_string() ? it->get<std::string>() : "";
}

// The description is always taken; root and updateLoader are set only when the device names a
// partition with a host folder.
void DescribeLoader(const win::machine::Machine& m, const json& entry, StartedEntry& started) {
    started.description = Element(entry, "description");
    std::string path = Element(entry, "path"), root;
    auto partition = DevicePartition(m, Element(entry, "device"), root);
    if (!partition || root.empty())
        return;
    started.root = root;
    // UEFI needs the shim path on a partition of kind "efi"; legacy needs only the path.
    started.updateLoader = started.uefi ? SameText(path, kUefiLoader) && partition->kind == "efi"
                                        : SameText(path, kLegacyLoader);
}

// The menu lies under the loader's root: grub.cfg on UEFI, menu.lst on legacy.
std::string MenuPath(const StartedEntry& entry) {
    return entry.root + (entry.uefi ? "/EFI/Ubuntu/grub.cfg" : "/menu.lst");
}

// Takes r by value, so fields already filled (drive, revisions) stay in the result and show how
// far the job got.
BootUpdateResult Outcome(BootUpdateResult r, BootUpdateOutcome outcome, std::string reason) {
    r.outcome = outcome;
    r.reason = std::move(reason);
    return r;
}

} // namespace

StartedEntry ChooseEntry(const win::machine::Machine& m, std::string& error) {
    StartedEntry started;
    json store = win::machine::ReadBootStore(m);
    std::string chosen;
    // The presence of {fwbootmgr} alone makes the start UEFI, even when its display order is empty
    // and nothing is chosen.
    if (const json* firmware = win::machine::FindBootEntry(store, "{fwbootmgr}")) {
        started.uefi = true;
        json order = (*firmware)["elements"].value("displayorder", json::array());
        if (!order.empty())
            chosen = order[0].get<std::string>();
    } else if (const json* manager = win::machine::FindBootEntry(store, "{bootmgr}")) {
        json sequence = (*manager)["elements"].value("bootsequence", json::array());
        if (!sequence.empty()) {
            chosen = sequence[0].get<std::string>();
            // A one-time choice: the boot manager forgets it as it starts the entry.
            bool cleared = win::machine::ChangeBootStore(m, [](json& s) {
                json* bootmgr = win::machine::FindBootEntry(s, "{bootmgr}");
                return bootmgr && (*bootmgr)["elements"].erase("bootsequence") == 1;
            });
            if (!cleared)
                error = m.StatePath("bootstore.json") + ": the cleared boot sequence is not saved";
        } else {
            chosen = (*manager)["elements"].value("default", "");
        }
    }
    // chosen may be empty; the identifier is then whatever the store resolves for it.
    started.identifier = win::machine::ResolveBootIdentifier(store, chosen);
    // An identifier with no entry leaves description, root and updateLoader unset.
    if (const json* entry = win::machine::FindBootEntry(store, started.identifier))
        DescribeLoader(m, *entry, started);
    return started;
}

// Directory of the menu plus the result name: root "/m/p1" on legacy gives "/m/p1/menu.lst", so
// the result goes to "/m/p1/".
std::string ResultPath(const StartedEntry& entry) {
    std::string menu = MenuPath(entry);
    return menu.substr(0, menu.rfind('/') + 1) + kBootUpdateResultName;
}

BootUpdateResult RunUpdateImage(const win::machine::Machine& m, const StartedEntry& entry) {
    BootUpdateResult r;
    const std::string menuPath = MenuPath(entry);
    std::optional<std::string> menu = win::machine::ReadHostFile(menuPath);
    if (!menu)
        return Outcome(r, BootUpdateOutcome::NoMenu, "no boot menu at " + menuPath);
    KernelParameters parameters = ReadKernelParameters(*menu);
    // Both the drive and the command must appear in the kernel line, and the drive must not be
    // empty.
    if (!parameters.drive || parameters.drive->empty() || !parameters.command)
        return Outcome(r, BootUpdateOutcome::BadMenu,
                       "the menu's kernel line names no drive or no command");
    // Stored before the command check so even a BadCommand result names the drive.
    r.drive = *parameters.drive;
    if (*parameters.command != kFfuCommand)
        return Outcome(r, BootUpdateOutcome::BadCommand,
                       "unknown command \"" + *parameters.command + "\"");
    const win::machine::Drive* drive = nullptr;
    // With several drives sharing the serial, the last one in the profile's list is used.
    for (const auto& d : m.profile.drives)
        if (d.serial == r.drive)
            drive = &d;
    if (!drive)
        return Outcome(r, BootUpdateOutcome::NoDrive, "no drive has serial number " + r.drive);
    // Taken before the image is read, so every later outcome reports the revision the drive ran.
    r.oldRevision = win::machine::RunningRevision(*drive, win::machine::ReadDriveFirmware());
    const std::string imagePath = entry.root + "/EFI/Qelvari/update.flu";
    std::optional<std::string> image = win::machine::ReadHostFile(imagePath);
    if (!image)
        return Outcome(r, BootUpdateOutcome::NoImage, "no firmware file at " + imagePath);
    engine::ImageCheck check = engine::CheckImage(*drive, *image);
    r.sentRevision = check.revision.value_or("");
    // A drive with a password comes up locked after power-on and aborts the download.
    if (drive->passwordEnabled)
        return Outcome(r, BootUpdateOutcome::Locked, "the drive is locked by a password");
    // Comes after the password check: a locked drive reports Locked even when the image itself is
    // refused.
    if (!check.revision)
        return Outcome(r, BootUpdateOutcome::Refused, check.refusal);
    // The profile's failure settings are applied in this order; a negative failAtPercent means no
    // break.
    if (drive->failure.refuse)
        return Outcome(r, BootUpdateOutcome::Refused, "the drive refused the download");
    if (drive->failure.failAtPercent >= 0)
        return Outcome(r, BootUpdateOutcome::TransferFailed,
                       "the download broke off at " + std::to_string(drive->failure.failAtPercent) +
                           "%");
    // An accepted image with no revision also leaves the drive on its old firmware.
    if (drive->failure.keepOldRevision || r.sentRevision.empty())
        return Outcome(r, BootUpdateOutcome::Unchanged,
                       "the drive took the image and still runs " + r.oldRevision);
    const uint8_t mode = drive->mode0E ? kModeNextPowerCycle : kModeImmediate;
    if (!engine::ActivateFirmware(*drive, r.sentRevision, mode == kModeNextPowerCycle))
        return Outcome(r, BootUpdateOutcome::TransferFailed,
                       "the drive's new firmware could not be recorded");
    return mode == kModeNextPowerCycle
               ? Outcome(r, BootUpdateOutcome::PowerCycle,
                         "the drive runs " + r.sentRevision + " after the next power cycle")
               : Outcome(r, BootUpdateOutcome::Active, "the drive runs " + r.sentRevision);
}

std::vector<RunOnceCommand> TakeRunOnceCommands(const win::machine::Machine& m) {
    std::vector<RunOnceCommand> commands;
    // Every registry key is scanned; only the RunOnce key, matched case-insensitively, is taken.
    for (const auto& [key, values] : win::machine::registry::All(m.folder)) {
        if (!SameText(key, kRunOnceKey))
            continue;
        for (const auto& [name, value] : values) {
            // A value is taken only when its deletion is saved, so a value that cannot be deleted
            // is never returned for running.
            if (win::machine::registry::DeleteValue(key, name) != win::machine::StateChange::Saved)
                continue;
            std::string command = value.data;
            // One trailing NUL of the stored string is dropped.
            if (!command.empty() && command.back() == '\0')
                command.pop_back();
            commands.push_back({name, command});
        }
    }
    return commands;
}

std::string StartCommand(const std::string& command) {
    std::vector<std::string> arguments = win::SplitCommandLine(command);
    // A blank command line gives no arguments and is reported, not started.
    if (arguments.empty())
        return "an empty command";
    win::STARTUPINFOA startup{};
    win::PROCESS_INFORMATION process{};
    // The first split argument is the program, the whole line its command line.
    if (!win::CreateProcessA(arguments[0].c_str(), command, nullptr, nullptr, 0, 0, nullptr,
                             nullptr, &startup, &process))
        return "error " + std::to_string(win::GetLastError());
    // Both handles are closed at once, so the started process is not waited for.
    win::CloseHandle(process.hThread);
    win::CloseHandle(process.hProcess);
    return "";
}

} // namespace reboot
