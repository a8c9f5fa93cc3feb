/*
 * Serves raw drive and volume devices opened by name from the current machine's disk list.
 * CreateFileA recognises \\.\PhysicalDriveN and \\.\X: and stores a snapshot of the machine (and,
 * for a drive, a copy of its Disk) in a DeviceObject behind a new handle. DeviceIoControl
 * dispatches the supported control codes to helpers that fill Windows-layout records from that
 * snapshot. Read serves a drive's contents in whole sectors. Volumes are tied to partitions by
 * HoldsLetter, which compares against the host folder the letter currently maps to.
 */
#include "win/devices.h"

#include "win/handles.h"
#include "win/machine/boot_sector.h"
#include "win/machine/disk_layout.h"
#include "win/machine/machine.h"
#include "win/readable_object.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace win {
namespace {

using machine::Disk;
using machine::Machine;
using machine::Partition;

// Disk and partition sizes are kept as sector counts; multiplying by 512 gives the byte values
// reported. For example, first sector 2048 is offset 1048576.
constexpr uint64_t kSector = 512;

// Sets the last error and returns FALSE, so callers can fail in one statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// The device as it was when opened: a later change of the machine does not reach an open handle.
class DeviceObject : public detail::ReadableObject {
  public:
    // Taken at open; every query on this handle uses this snapshot.
    std::shared_ptr<const Machine> machine;
    std::optional<Disk> disk; // a physical drive of `machine`, or none for a volume
    char letter = 0;          // volume letter
    // Set from the access mask at open; Read refuses to work without it.
    bool readAccess = false;

    BOOL Read(void* buffer, DWORD size, DWORD* bytesRead) override;

  private:
    std::mutex m_mutex;      ///< guards m_position: threads may share the handle
    // Offset of the next Read, advanced by the byte count each Read returns; it is shared by every
    // user of the handle.
    uint64_t m_position = 0; // bytes
};

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           });
}

// Copies the first disk with that number out of the list CurrentDisks returns; nullopt when no
// disk has it.
std::optional<Disk> FindDisk(const Machine& m, int number) {
    for (Disk& d : machine::CurrentDisks(m))
        if (d.number == number)
            return std::move(d);
    return std::nullopt;
}

// A partition with a folder holds the letter that currently maps to its folder (letters can be
// moved at run time); one without a folder holds the letter of its profile.
bool HoldsLetter(const Machine& m, const Partition& p, char letter, const std::string& mapped) {
    // A letter with no host folder is held by no partition, even one whose profile letter matches.
    if (mapped.empty())
        return false;
    // The machine folder, a slash and the partition folder must equal the mapped path exactly.
    if (!p.folder.empty())
        return m.folder + "/" + p.folder == mapped;
    return !p.letter.empty() && p.letter[0] == letter;
}

struct Extent {
    DWORD disk;
    uint64_t start; // bytes
    uint64_t length;
};

// Each partition holding the letter gives one extent, in disk order and then partition order. An
// empty result means the letter names no volume, which CreateFileA rejects.
std::vector<Extent> ExtentsOfVolume(const Machine& m, char letter) {
    std::string mapped = m.HostFolderOfDrive(letter);
    std::vector<Extent> extents;
    for (const Disk& d : machine::CurrentDisks(m))
        for (const Partition& p : d.partitions)
            if (HoldsLetter(m, p, letter, mapped))
                extents.push_back(
                    {static_cast<DWORD>(d.number), p.firstSector * kSector, p.sectors * kSector});
    return extents;
}

struct GptKind {
    const char* kind;
    GUID type;
    const char* name;
};

// Maps a partition's kind text to the GPT type and the name that are reported.
constexpr GptKind kGptKinds[] = {
    {"efi", PARTITION_SYSTEM_GUID, "EFI system partition"},
    {"msr", PARTITION_MSFT_RESERVED_GUID, "Microsoft reserved partition"},
    {"recovery", PARTITION_MSFT_RECOVERY_GUID, "Basic data partition"},
    {"basic", PARTITION_BASIC_DATA_GUID, "Basic data partition"},
    {"cache", PARTITION_DISK_CACHE_GUID, "Cache partition"},
};

// Stable identifiers for the machine's disks (part 0) and partitions (their number).
GUID MadeUpGuid(int disk, int part) {
    // Depends only on the disk and part numbers, so repeated queries give the same ids. For
    // example, disk 1, partition 2 gives Data1 0x51450001 and Data2 2.
    return GUID{0x51450000u + static_cast<uint32_t>(disk),
                static_cast<uint16_t>(part),
                0x4000,
                {0x80, 0, 0, 0, 0, 0, 0, 0}};
}

void FillGpt(PARTITION_INFORMATION_GPT& gpt, const Partition& p, int disk, int index) {
    // Falls back to basic when no kind matches; otherwise the loop keeps the last match.
    const GptKind* kind = &kGptKinds[3]; // basic
    for (const GptKind& k : kGptKinds)
        if (p.kind == k.kind)
            kind = &k;
    gpt.PartitionType = kind->type;
    gpt.PartitionId = MadeUpGuid(disk, index + 1);
    // Widens the ASCII name into UTF-16 units, stopping one short of the array so the last unit
    // keeps the zero from LayoutEntries' memset.
    for (size_t i = 0; kind->name[i] && i + 1 < std::size(gpt.Name); ++i)
        gpt.Name[i] = static_cast<char16_t>(kind->name[i]);
}

// Entries in the order of the disk; MBR disks report whole groups of four, as Windows does.
std::vector<PARTITION_INFORMATION_EX> LayoutEntries(const Disk& d, char windowsLetter) {
    // A raw disk has no entries. Each entry's number is its 1-based position. On MBR, the boot
    // flag goes on the partition whose profile letter is the drive letter of the Windows
    // directory.
    std::vector<PARTITION_INFORMATION_EX> entries;
    if (d.style == "raw")
        return entries;
    bool gpt = d.style == "gpt";
    for (size_t i = 0; i < d.partitions.size(); ++i) {
        const Partition& p = d.partitions[i];
        PARTITION_INFORMATION_EX e;
        std::memset(&e, 0, sizeof e);
        e.PartitionStyle = gpt ? PARTITION_STYLE_GPT : PARTITION_STYLE_MBR;
        e.StartingOffset.QuadPart = static_cast<int64_t>(p.firstSector * kSector);
        e.PartitionLength.QuadPart = static_cast<int64_t>(p.sectors * kSector);
        e.PartitionNumber = static_cast<DWORD>(i + 1);
        if (gpt) {
            FillGpt(e.Gpt, p, d.number, static_cast<int>(i));
        } else {
            e.Mbr.PartitionType = machine::MbrTypeOf(p);
            e.Mbr.BootIndicator = !p.letter.empty() && p.letter[0] == windowsLetter;
            e.Mbr.RecognizedPartition = 1;
            e.Mbr.HiddenSectors = static_cast<DWORD>(p.firstSector);
        }
        entries.push_back(e);
    }
    // Example: 5 MBR partitions are padded with 3 zeroed unused entries to make 8. GPT lists are
    // not padded, and a list of zero stays at zero.
    while (!gpt && entries.size() % 4 != 0) {
        PARTITION_INFORMATION_EX unused;
        std::memset(&unused, 0, sizeof unused);
        unused.PartitionStyle = PARTITION_STYLE_MBR;
        entries.push_back(unused);
    }
    return entries;
}

// Answers for volumes only. It writes as many extents as fit after the header and always stores
// the full count. For example, with room for one extent and a volume of two, one extent is
// written, NumberOfDiskExtents is 2, and the call fails with ERROR_MORE_DATA.
BOOL GetDiskExtents(const DeviceObject& volume, void* out, DWORD outSize, DWORD* bytesReturned) {
    if (volume.disk)
        return Fail(ERROR_INVALID_FUNCTION);
    if (!out || outSize < sizeof(VOLUME_DISK_EXTENTS))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::vector<Extent> extents = ExtentsOfVolume(*volume.machine, volume.letter);
    // outSize is at least the structure's size here, which is never below the offset of Extents,
    // so the subtraction cannot wrap.
    size_t fit = (outSize - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT);
    size_t written = std::min(fit, extents.size());
    auto* result = static_cast<VOLUME_DISK_EXTENTS*>(out);
    result->NumberOfDiskExtents = static_cast<DWORD>(extents.size());
    for (size_t i = 0; i < written; ++i) {
        DISK_EXTENT& e = result->Extents[i];
        e.DiskNumber = extents[i].disk;
        e.StartingOffset.QuadPart = static_cast<int64_t>(extents[i].start);
        e.ExtentLength.QuadPart = static_cast<int64_t>(extents[i].length);
    }
    if (bytesReturned)
        *bytesReturned = static_cast<DWORD>(offsetof(VOLUME_DISK_EXTENTS, Extents) +
                                            written * sizeof(DISK_EXTENT));
    // The count tells the caller how large a buffer to offer next.
    if (written < extents.size())
        return Fail(ERROR_MORE_DATA);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

// Answers for drives only, and the buffer must hold the header and every entry. A short buffer
// gets nothing written and fails with ERROR_INSUFFICIENT_BUFFER and 0 bytes returned.
BOOL GetDriveLayout(const DeviceObject& device, void* out, DWORD outSize, DWORD* bytesReturned) {
    const std::optional<Disk>& disk = device.disk;
    if (!disk)
        return Fail(ERROR_INVALID_FUNCTION);
    if (disk->unreadable)
        return Fail(ERROR_IO_DEVICE);
    std::vector<PARTITION_INFORMATION_EX> entries =
        LayoutEntries(*disk, device.machine->profile.windows.windowsDirectory[0]);
    size_t needed = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) +
                    entries.size() * sizeof(PARTITION_INFORMATION_EX);
    if (!out || outSize < sizeof(DRIVE_LAYOUT_INFORMATION_EX) || outSize < needed) {
        if (bytesReturned)
            *bytesReturned = 0;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* layout = static_cast<DRIVE_LAYOUT_INFORMATION_EX*>(out);
    // Clears the larger of the two sizes, so header fields not set below, and the padding of a
    // small layout, read as zero.
    std::memset(layout, 0, std::max(needed, sizeof(DRIVE_LAYOUT_INFORMATION_EX)));
    layout->PartitionCount = static_cast<DWORD>(entries.size());
    if (disk->style == "gpt") {
        layout->PartitionStyle = PARTITION_STYLE_GPT;
        layout->Gpt.DiskId = MadeUpGuid(disk->number, 0);
        // Usable space starts after the 34 sectors of protective MBR, GPT header and entry table.
        // Subtracting 67 (34 + 33) also leaves the backup table and header at the end. For
        // example, 1000 sectors give (1000 - 67) * 512 = 477696 bytes; disks of 67 sectors or
        // fewer report 0.
        layout->Gpt.StartingUsableOffset.QuadPart = 34 * kSector;
        layout->Gpt.UsableLength.QuadPart =
            disk->sectors > 67 ? static_cast<int64_t>((disk->sectors - 67) * kSector) : 0;
        layout->Gpt.MaxPartitionCount = 128;
    } else if (disk->style == "mbr") {
        layout->PartitionStyle = PARTITION_STYLE_MBR;
        // Built from the same base as MadeUpGuid, so the signature stays the same across queries
        // of one disk.
        layout->Mbr.Signature = 0x51450000u + static_cast<uint32_t>(disk->number);
    } else {
        layout->PartitionStyle = PARTITION_STYLE_RAW;
    }
    if (!entries.empty())
        std::memcpy(layout->PartitionEntry, entries.data(),
                    entries.size() * sizeof(PARTITION_INFORMATION_EX));
    if (bytesReturned)
        *bytesReturned = static_cast<DWORD>(needed);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

// The disk a device stands for, and for a volume its partition (the first extent's).
struct Place {
    std::optional<Disk> disk;
    // The 1-based index of the first partition that holds the volume's letter.
    int partition = 0; // 1-based; 0 for a whole disk
    // Bytes: the whole disk for a drive, the partition's size for a volume.
    uint64_t length = 0;
};

// A drive gives its whole disk. A volume scans the snapshot's disks for the first partition
// holding its letter. No match returns an empty Place, which callers turn into
// ERROR_FILE_NOT_FOUND.
Place PlaceOf(const DeviceObject& device) {
    if (device.disk)
        return {device.disk, 0, device.disk->sectors * kSector};
    const Machine& m = *device.machine;
    std::string mapped = m.HostFolderOfDrive(device.letter);
    for (const Disk& d : machine::CurrentDisks(m))
        for (size_t i = 0; i < d.partitions.size(); ++i)
            if (HoldsLetter(m, d.partitions[i], device.letter, mapped))
                return {d, static_cast<int>(i) + 1, d.partitions[i].sectors * kSector};
    return {};
}

// Exact, case-sensitive match on the bus name; names not in the table give BusTypeUnknown.
STORAGE_BUS_TYPE BusTypeOf(const std::string& bus) {
    static const std::pair<const char*, STORAGE_BUS_TYPE> kBuses[] = {
        {"scsi", BusTypeScsi}, {"atapi", BusTypeAtapi}, {"ata", BusTypeAta}, {"1394", BusType1394},
        {"usb", BusTypeUsb},   {"raid", BusTypeRAID},   {"sas", BusTypeSas}, {"sata", BusTypeSata},
        {"sd", BusTypeSd},     {"nvme", BusTypeNvme},
    };
    for (const auto& [name, type] : kBuses)
        if (bus == name)
            return type;
    return BusTypeUnknown;
}

// Answers only the standard device-property query. The descriptor is cut to outSize, while its
// Size field always states the full size, so a caller with a small buffer can retry with enough
// room.
BOOL QueryProperty(const DeviceObject& device, const void* in, DWORD inSize, void* out,
                   DWORD outSize, DWORD* bytesReturned) {
    if (bytesReturned)
        *bytesReturned = 0;
    const auto* query = static_cast<const STORAGE_PROPERTY_QUERY*>(in);
    // inSize only has to reach AdditionalParameters; nothing after that is read.
    if (!query || inSize < offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) ||
        query->PropertyId != StorageDeviceProperty || query->QueryType != PropertyStandardQuery)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!out || outSize < 8)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    Place place = PlaceOf(device);
    if (!place.disk)
        return Fail(ERROR_FILE_NOT_FOUND);
    STORAGE_DEVICE_DESCRIPTOR d;
    std::memset(&d, 0, sizeof d);
    d.Version = sizeof d;
    d.Size = sizeof d;
    d.RemovableMedia = place.disk->removable;
    d.BusType = BusTypeOf(place.disk->bus);
    DWORD written = std::min<DWORD>(outSize, sizeof d);
    std::memcpy(out, &d, written);
    if (bytesReturned)
        *bytesReturned = written;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

// Used for fixed-size answers and is all or nothing. bytesReturned is zeroed first, so a failure
// reports 0.
template <class Record>
BOOL Answer(const Record& record, void* out, DWORD outSize, DWORD* bytesReturned) {
    if (bytesReturned)
        *bytesReturned = 0;
    if (!out || outSize < sizeof record)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, &record, sizeof record);
    if (bytesReturned)
        *bytesReturned = sizeof record;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL GetLength(const DeviceObject& device, void* out, DWORD outSize, DWORD* bytesReturned) {
    Place place = PlaceOf(device);
    if (!place.disk)
        return Fail(ERROR_FILE_NOT_FOUND);
    GET_LENGTH_INFORMATION info{{static_cast<int64_t>(place.length)}};
    return Answer(info, out, outSize, bytesReturned);
}

BOOL GetDeviceNumber(const DeviceObject& device, void* out, DWORD outSize, DWORD* bytesReturned) {
    Place place = PlaceOf(device);
    if (!place.disk)
        return Fail(ERROR_FILE_NOT_FOUND);
    // Partition 0 stands for a whole drive.
    STORAGE_DEVICE_NUMBER number{FILE_DEVICE_DISK, static_cast<DWORD>(place.disk->number),
                                 static_cast<DWORD>(place.partition)};
    return Answer(number, out, outSize, bytesReturned);
}

// "PhysicalDriveN" -> N; -1 when the rest is not a plain number.
int DriveNumber(const std::string& rest) {
    // At most four digits, so stoi cannot overflow. For example, "12" gives 12, while "1a" or ""
    // gives -1; leading zeros are accepted, so "007" gives 7.
    if (rest.empty() || rest.size() > 4 || !std::all_of(rest.begin(), rest.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return -1;
    return std::stoi(rest);
}

// Works only on drives opened with read access, with a size that is a whole number of sectors. The
// data are zeros, except that the sector from FirstSector is copied in when a read starts at
// offset 0. Reads stop at the disk's end: on a 4-sector disk, reading 2048 bytes at position 1024
// returns 1024, and later reads return 0 with success.
BOOL DeviceObject::Read(void* buffer, DWORD size, DWORD* bytesRead) {
    if (bytesRead)
        *bytesRead = 0;
    if (!disk)
        return Fail(ERROR_INVALID_FUNCTION);
    if (!readAccess)
        return Fail(ERROR_ACCESS_DENIED);
    if (size % kSector != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (disk->unreadable)
        return Fail(ERROR_IO_DEVICE);
    std::optional<machine::Sector> first = machine::FirstSector(*machine, *disk);
    if (!first)
        return Fail(ERROR_IO_DEVICE);
    // The lock covers both reading and advancing the position, so concurrent reads get separate
    // ranges.
    std::lock_guard lock(m_mutex);
    uint64_t end = disk->sectors * kSector;
    uint64_t count = m_position >= end ? 0 : std::min<uint64_t>(size, end - m_position);
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::memset(bytes, 0, count);
    if (m_position == 0 && count > 0)
        std::memcpy(bytes, first->data(), first->size());
    m_position += count;
    if (bytesRead)
        *bytesRead = static_cast<DWORD>(count);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

} // namespace

// Handles only device names. "\\.\PhysicalDriveN" opens the drive with that number; "\\.\X:",
// exactly two characters after the prefix, opens the volume some partition holds. Anything else
// gives ERROR_NOT_SUPPORTED. Data access requires the profile to be an administrator, but an
// access of 0 still opens a handle for control queries.
HANDLE CreateFileA(const std::string& name, DWORD access, DWORD, const SECURITY_ATTRIBUTES*, DWORD,
                   DWORD, HANDLE) {
    const std::string device = "\\\\.\\";
    const std::string physical = device + "PhysicalDrive";
    auto object = std::make_shared<DeviceObject>();
    object->machine = machine::Current();
    if (StartsWithNoCase(name, physical)) {
        int number = DriveNumber(name.substr(physical.size()));
        // A malformed number leaves `disk` empty, which leads to the not-found case below.
        if (number >= 0)
            object->disk = FindDisk(*object->machine, number);
        if (!object->disk) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    } else if (StartsWithNoCase(name, device) && name.size() == device.size() + 2 &&
               std::isalpha(static_cast<unsigned char>(name[device.size()])) &&
               name[device.size() + 1] == ':') {
        // Upper-cased so that every later lookup uses one case.
        object->letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(name[device.size()])));
        if (ExtentsOfVolume(*object->machine, object->letter).empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    } else {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    constexpr DWORD dataAccess =
        GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | FILE_READ_DATA | FILE_WRITE_DATA;
    if ((access & dataAccess) && !object->machine->profile.administrator) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // A write-only open (GENERIC_WRITE) passes the administrator check but leaves readAccess
    // false, so Read refuses it.
    object->readAccess = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    SetLastError(ERROR_SUCCESS);
    return NewHandle(std::move(object));
}

// Returns FALSE when ObjectOf does not resolve the handle to a DeviceObject. Codes not listed give
// ERROR_INVALID_FUNCTION.
BOOL DeviceIoControl(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out,
                     DWORD outSize, DWORD* bytesReturned, void*) {
    auto device = ObjectOf<DeviceObject>(handle);
    if (!device)
        return 0;
    switch (code) {
    case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS:
        return GetDiskExtents(*device, out, outSize, bytesReturned);
    case IOCTL_DISK_GET_DRIVE_LAYOUT_EX:
        return GetDriveLayout(*device, out, outSize, bytesReturned);
    case IOCTL_STORAGE_QUERY_PROPERTY:
        return QueryProperty(*device, in, inSize, out, outSize, bytesReturned);
    case IOCTL_DISK_GET_LENGTH_INFO:
        return GetLength(*device, out, outSize, bytesReturned);
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
        return GetDeviceNumber(*device, out, outSize, bytesReturned);
    default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

// root only needs a letter and a colon, so "c:" and "C:\" both work. Sizes start from statvfs of
// the letter's host folder. A partition holding the letter replaces the total with its own size
// and the free space with its freeBytes, or else with the host's free space capped at that size;
// if several hold it, the last one wins. Caller and total free always get the same value.
BOOL GetDiskFreeSpaceExA(const std::string& root, uint64_t* freeToCaller, uint64_t* total,
                         uint64_t* totalFree) {
    if (root.size() < 2 || root[1] != ':' || !std::isalpha(static_cast<unsigned char>(root[0])))
        return Fail(ERROR_PATH_NOT_FOUND);
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    auto m = machine::Current();
    std::string host = m->HostFolderOfDrive(letter);
    if (host.empty())
        return Fail(ERROR_PATH_NOT_FOUND);
    struct statvfs fs {};
    if (::statvfs(host.c_str(), &fs) != 0)
        return Fail(ERROR_PATH_NOT_FOUND);
    // Example: f_blocks 1000 with f_frsize 4096 gives 4096000 bytes.
    uint64_t size = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    uint64_t available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    for (const Disk& d : machine::CurrentDisks(*m))
        for (const Partition& p : d.partitions)
            if (HoldsLetter(*m, p, letter, host)) {
                size = p.sectors * kSector;
                available = p.freeBytes ? *p.freeBytes : std::min(available, size);
            }
    if (freeToCaller)
        *freeToCaller = available;
    if (total)
        *total = size;
    if (totalFree)
        *totalFree = available;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

} // namespace win
