/*
 * Keeps the drives and disks attached now in a state file and changes them under the state lock. A
 * change first builds the current lists: the state's own lists, or the profile's from machine.json
 * for whichever list the state lacks. It then lets a callback edit them and writes both lists
 * back. Plugging and unplugging then log the change and announce it to running programs.
 * CheckAttached validates every read and change, so later code can parse entries without handling
 * failure.
 */
#include "win/machine/attached_drives.h"

#include "win/machine/device_events.h"
#include "win/machine/host_file.h"
#include "win/machine/machine.h"
#include "win/machine/state_file.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace win::machine {
namespace {

using nlohmann::json;

constexpr int kNotPhysical = 5; // a drive kind whose number is no physical drive number

// Keeps the entries of "drives" and "disks" that read as the profile's entries, and no disk
// number twice.
void CheckAttached(json& doc, StateProblems& problems) {
    for (auto it = doc.begin(); it != doc.end();) {
        const std::string name = it.key();
        if ((name != "drives" && name != "disks") || !it->is_array()) {
            // A "drives" member that is not a list is reported as "expected a list"; any other
            // name is reported as an unknown member.
            problems.Bad(name, name == "drives" || name == "disks" ? "expected a list"
                                                                   : "unknown member");
            it = doc.erase(it);
            continue;
        }
        // Number uniqueness is checked only for disks, and separately within each list.
        std::set<int> numbers;
        json& list = *it;
        for (size_t i = 0; i < list.size();) {
            std::string error;
            bool good = true;
            if (name == "drives") {
                good = ParseDrive(list[i], error).has_value();
            } else if (auto disk = ParseDisk(list[i], error)) {
                // insert fails for a repeated number. The error text is set either way but is used
                // only when the entry is bad.
                good = numbers.insert(disk->number).second;
                error = "field 'number': used twice";
            } else {
                good = false;
            }
            if (good) {
                ++i;
                continue;
            }
            problems.Bad(name + "[" + std::to_string(i) + "]", error);
            // Erasing without advancing slides the next entry into position i. So if entries 0 and
            // 1 are both bad, both are reported as "[0]".
            list.erase(i);
        }
        ++it;
    }
}

// The drive and disk entries attached now: the state's lists where it holds them, else the
// profile's as machine.json gives them.
struct AttachedLists {
    json drives = json::array();
    json disks = json::array();
};

// machine.json is read only when the state lacks at least one list. A list the state holds always
// replaces the profile's list.
std::optional<AttachedLists> ListsNow(const Machine& m, const json& state, std::string& error) {
    AttachedLists now;
    if (!state.contains("drives") || !state.contains("disks")) {
        auto text = ReadHostFile(m.folder + "/machine.json", &error);
        if (!text)
            return std::nullopt;
        // Parsing without exceptions turns bad JSON into a value that is not an object, and that
        // case is reported.
        json profile = json::parse(*text, nullptr, false);
        if (!profile.is_object()) {
            error = m.folder + "/machine.json: not valid JSON";
            return std::nullopt;
        }
        now.drives = profile.value("drives", json::array());
        now.disks = profile.value("disks", json::array());
    }
    if (state.contains("drives"))
        now.drives = state["drives"];
    if (state.contains("disks"))
        now.disks = state["disks"];
    return now;
}

// Entries were checked when the profile or the state was read.
Drive AsDrive(const json& entry) {
    std::string unused;
    return ParseDrive(entry, unused).value_or(Drive{});
}

Disk AsDisk(const json& entry) {
    std::string unused;
    return ParseDisk(entry, unused).value_or(Disk{});
}

// A number is taken by any disk, or by any drive whose kind counts as physical.
bool NumberTaken(const AttachedLists& now, int number) {
    return std::any_of(now.disks.begin(), now.disks.end(),
                       [&](const json& disk) { return AsDisk(disk).number == number; }) ||
           std::any_of(now.drives.begin(), now.drives.end(), [&](const json& entry) {
               Drive drive = AsDrive(entry);
               return drive.number == number && drive.kind != kNotPhysical;
           });
}

// Lets `change` edit the attached lists under the state lock; its error line, or the save's.
std::string ChangeAttached(const std::function<std::string(AttachedLists&)>& change) {
    auto m = Current();
    std::string error;
    auto result = ChangeStateObject(m->StatePath(kAttachedFile), CheckAttached, [&](json& doc) {
        auto now = ListsNow(*m, doc, error);
        if (!now || !(error = change(*now)).empty())
            return false;
        doc = {{"drives", now->drives}, {"disks", now->disks}};
        return true;
    });
    if (error.empty() && result == StateChange::Failed)
        error = m->StatePath(kAttachedFile) + ": cannot be saved";
    return error;
}

// The event is logged before it is announced, so a failed announcement still leaves the change
// saved and logged. The returned line says so.
std::string Announced(DeviceChange change, const Drive& drive, const std::string& bus) {
    std::string name = DiskInterfaceName(drive, bus);
    bool arrival = change == DeviceChange::Arrival;
    LogEvent(arrival ? "drive_plugged" : "drive_unplugged", {{"serial", drive.serial},
                                                             {"model", drive.model},
                                                             {"number", drive.number},
                                                             {"interface", name}});
    if (!AnnounceDeviceChange(change, name))
        return std::string("the drive is ") + (arrival ? "plugged" : "unplugged") +
               ", but running programs cannot be told: " + Current()->StatePath(kDeviceEventsFile) +
               " cannot be written";
    return "";
}

// Letters, digits and '.' as they are; anything else as '_'.
std::string InterfacePart(const std::string& text) {
    std::string part = text;
    for (char& c : part)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.')
            c = '_';
    return part;
}

} // namespace

// Each list is replaced only when the state holds it. Dereferencing the parse result relies on
// CheckAttached having removed entries that fail.
void ApplyAttached(Machine& m) {
    json doc = ReadStateObject(m.StatePath(kAttachedFile), CheckAttached).doc;
    std::string unused;
    if (doc.contains("drives")) {
        m.profile.drives.clear();
        for (const json& entry : doc["drives"])
            m.profile.drives.push_back(*ParseDrive(entry, unused));
    }
    if (doc.contains("disks")) {
        m.profile.disks.clear();
        for (const json& entry : doc["disks"])
            m.profile.disks.push_back(*ParseDisk(entry, unused));
    }
}

std::string PlugDrive(const json& request) {
    std::string error;
    auto drive = ParseDrive(request, error);
    if (!drive)
        return "drive: " + error;
    std::string bus = "sata";
    if (request.contains("bus")) {
        // The bus is checked before the state lock is taken, so a bad request changes nothing.
        if (!request["bus"].is_string() || request["bus"].get<std::string>().empty())
            return "drive: field 'bus': expected a text such as sata or usb";
        bus = request["bus"];
    }
    error = ChangeAttached([&](AttachedLists& now) -> std::string {
        for (const json& entry : now.drives)
            if (AsDrive(entry).serial == drive->serial)
                return "a drive with serial " + drive->serial + " is attached already";
        bool physical = drive->kind != kNotPhysical;
        if (request.contains("number")) {
            if (physical && NumberTaken(now, drive->number))
                return "PhysicalDrive" + std::to_string(drive->number) + " is attached already";
        } else {
            // Takes the lowest free number. For example, with disks 0 and 1 and a physical drive
            // 3, it picks 2.
            for (drive->number = 0; NumberTaken(now, drive->number);)
                ++drive->number;
        }
        // The stored entry is the request without "bus" and with the number filled in; the bus
        // lives on the raw disk added beside it.
        json entry = request;
        entry.erase("bus");
        entry["number"] = drive->number;
        now.drives.push_back(entry);
        if (physical)
            now.disks.push_back({{"number", drive->number},
                                 {"style", "raw"},
                                 {"bus", bus},
                                 {"removable", bus == "usb"},
                                 {"sectors", drive->sectors}});
        return "";
    });
    return error.empty() ? Announced(DeviceChange::Arrival, *drive, bus) : error;
}

std::string UnplugDrive(const std::string& serial) {
    Drive gone;
    std::string bus = "sata";
    // The Windows letter is the first character of the Windows directory, so "C:\Windows" gives
    // 'C'.
    const char windowsLetter = Current()->profile.windows.windowsDirectory[0];
    std::string error = ChangeAttached([&](AttachedLists& now) -> std::string {
        auto drive = std::find_if(now.drives.begin(), now.drives.end(), [&](const json& entry) {
            return AsDrive(entry).serial == serial;
        });
        if (drive == now.drives.end())
            return "no drive with serial " + serial + " is attached";
        gone = AsDrive(*drive);
        auto disk = std::find_if(now.disks.begin(), now.disks.end(), [&](const json& entry) {
            // A drive whose kind is not physical never matches a disk.
            return gone.kind != kNotPhysical && AsDisk(entry).number == gone.number;
        });
        if (disk != now.disks.end()) {
            Disk attached = AsDisk(*disk);
            for (const Partition& p : attached.partitions)
                if (!p.letter.empty() && p.letter[0] == windowsLetter)
                    return "the drive with serial " + serial + " holds the Windows volume " +
                           p.letter + ": and cannot be unplugged while Windows runs";
            // The announced bus comes from the disk; without a disk it stays "sata".
            bus = attached.bus;
            now.disks.erase(disk);
        }
        now.drives.erase(drive);
        return "";
    });
    return error.empty() ? Announced(DeviceChange::Removal, gone, bus) : error;
}

// The model, revision and serial pass through InterfacePart first. For example, model "Disk 1",
// revision "1.0", serial "AB-1" and number 2 on "sata" give
// "\\?\IDE#DiskDisk_1_1.0#5&AB_1&0&2.0.0" followed by the class suffix.
std::string DiskInterfaceName(const Drive& drive, const std::string& bus) {
    static const char* kDiskClass = "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    std::string model = InterfacePart(drive.model), revision = InterfacePart(drive.revision),
                serial = InterfacePart(drive.serial);
    if (bus == "usb")
        return "\\\\?\\USBSTOR#Disk&Ven_&Prod_" + model + "&Rev_" + revision + "#" + serial + "&0" +
               kDiskClass;
    std::string enumerator = bus == "sata" ? "IDE" : "SCSI";
    return "\\\\?\\" + enumerator + "#Disk" + model + "_" + revision + "#5&" + serial + "&0&" +
           std::to_string(drive.number) + ".0.0" + kDiskClass;
}

} // namespace win::machine
