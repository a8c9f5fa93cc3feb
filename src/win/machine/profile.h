#pragma once
// The machine profile: what a simulated Windows machine is (machine.json).
#include "win/machine/network.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace win::machine {

struct WindowsFacts {
    uint32_t major = 6;
    uint32_t minor = 1;
    uint32_t build = 7601;
    uint32_t platformId = 2; // 2: NT family
    std::string servicePack = "Service Pack 1";
    uint16_t servicePackMajor = 1;
    uint16_t servicePackMinor = 0;
    uint16_t suiteMask = 0x100;
    uint8_t productType = 1;          // 1 workstation, 2 domain controller, 3 server
    std::string architecture = "x64"; // "x86" or "x64": the native processor architecture
    bool serverR2 = false;            // the system reports Server 2003 R2
    bool wow64 = true;                // the 32-bit program runs on 64-bit Windows
    std::optional<bool> longMode;     // overrides the real CPUID long-mode bit when set
    bool hasNativeSystemInfo = true;  // kernel32 exports GetNativeSystemInfo
    bool hasIsWow64Process = true;    // kernel32 exports IsWow64Process
    std::string windowsDirectory = "C:\\Windows";
    std::vector<int> languageGroupsInstalled{7, 8, 9, 10}; // XP only
};

struct Partition {
    std::string kind = "basic"; // "efi", "msr", "basic", "recovery", "cache" (a disk cache's)
    std::string filesystem = "NTFS";
    uint64_t sectors = 0;
    std::string letter;       // "C", or empty when no letter is assigned
    std::string folder;       // host folder with the contents, relative to the machine folder
    uint64_t firstSector = 0; // set by the reader: a disk's partitions follow one another
    int mbrType = -1;         // the MBR type byte, when the profile states it (0 to 255)
    std::optional<uint64_t> freeBytes; // free space of its volume; else the host folder's
};

struct Disk {
    int number = 0;
    std::string style = "gpt"; // "gpt", "mbr" or "raw"
    std::string bus = "sata";  // "sata", "usb", "nvme", "raid", ...
    bool removable = false;
    bool offline = false; // taken offline (recorded and shown; its letters stay)
    uint64_t sectors = 0;
    std::vector<Partition> partitions;
    bool unreadable = false; // its layout and sectors cannot be read (a failing disk)
    std::string bootSector;  // file (in the machine folder) holding its first sector; empty: one
                             // made from its partitions
};

struct DriveFailure {
    bool refuse = false;          // the download is refused at once
    int failAtPercent = -1;       // the download fails once progress reaches this value
    bool keepOldRevision = false; // the download succeeds but the revision stays
};

/// A drive the drive engine simulates.
struct Drive {
    std::string model;
    std::string serial;
    std::string revision;
    uint64_t sectors = 0;
    int kind = 0;   // 5: the number is not a physical-drive number
    int number = 0; // physical drive number
    bool supported = true;
    bool mode0E = false;
    bool smart = true;
    bool security = true;
    bool passwordEnabled = false;
    bool inSystemUpdate = true;
    bool acceptsRawImage = false;
    int paceMs = 20; // pause between two progress calls
    DriveFailure failure;
};

/// What the machine does with a request to shut down or restart.
struct ShutdownFacts {
    bool privilege = true; // the user holds the shutdown privilege
    bool refuse = false;   // the system refuses every request
};

/// How a stand-in tool of the machine fails.
struct ToolFailure {
    /// "" works; "start": the tool cannot be started (the machine's System32 folder holds a
    /// file of its name that is no program); "exit": it ends with exit code 1 and writes nothing;
    /// "error": it prints an error text and ends with exit code 1; "stall": it records a "stalled"
    /// event with its process id and then waits until it is killed, so a test can kill its
    /// caller at exactly that command.
    std::string fail;
    /// "exit", "error" and "stall" only for commands whose arguments begin with this text
    /// (compared without case, such as "/copy" or "/set {fwbootmgr}"); empty: every command.
    std::string on;

    /// Whether the failure applies to `command`.
    bool On(const std::string& command) const;
};

struct Profile {
    std::string name = "machine";
    WindowsFacts windows;
    std::string userName = "user";
    bool administrator = true;
    std::map<std::string, std::string> environment;
    nlohmann::json registry = nlohmann::json::object(); // "ROOT\\key" -> {value: text}
    std::vector<Disk> disks;
    std::vector<Drive> drives;
    bool internet = true;
    NetworkFacts network;
    std::map<std::string, std::string> services; // name -> "running" or "stopped" at start
    ShutdownFacts shutdown;
    nlohmann::json bootStore; // the boot configuration store at start (boot_store.h); null: one
                              // that fits the system disk
    ToolFailure bcdedit;
    ToolFailure diskpart; ///< "stall" only: on a script line beginning with `on`
    ToolFailure grubinst; // "exit" or "error" only: the tool lives in the program's Img folder
};

/// Value of an environment variable of the profile (names compare without case); null when unset.
const std::string* EnvironmentValue(const Profile& p, const std::string& name);

/// Reads a profile from JSON text. On a fault returns nullopt and sets `error` to one line
/// naming `fileName` and the faulty field. "TEMP" (a drive path) and "SystemDrive" (a drive)
/// must be in the environment.
std::optional<Profile> ParseProfile(const std::string& text, const std::string& fileName,
                                    std::string& error);

/// Reads one entry of a profile's "drives" or "disks" list. On a fault returns nullopt and sets
/// `error` to "field '<field>': <problem>", the field named within the entry.
std::optional<Drive> ParseDrive(const nlohmann::json& entry, std::string& error);
std::optional<Disk> ParseDisk(const nlohmann::json& entry, std::string& error);

/// The built-in default profile (Windows 7 SP1 x64 workstation) as JSON text.
const std::string& DefaultProfileText();

} // namespace win::machine
