/*
 * Answers disk questions for a boot-time update from the drive layout and the volume manager.
 * GetVolumeDiskNumbers asks ReadVolumeDiskNumbers for one slot more than the caller's capacity.
 * FindEfiSystemPartition and FindPartitionLetter both read PhysicalDriveN's layout with
 * ReadDriveLayout and walk LayoutEntries, and both use a 1-based place in that list as the
 * partition index. FindPartitionLetter then matches that entry's starting offset against the
 * single extent of each mounted letter's volume.
 */
#include "boot/BootDisks.h"

#include "engine/SystemDisks.h"
#include "win/devices.h"
#include "win/files.h"
#include "win/handles.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// MBR and GPT entries keep their type in different union members, so the style decides which one
// is read; any other style counts as no EFI system partition.
bool IsEfiSystemEntry(const win::PARTITION_INFORMATION_EX& entry) {
    if (entry.PartitionStyle == win::PARTITION_STYLE_MBR)
        return entry.Mbr.PartitionType == win::PARTITION_EFI_SYSTEM;
    return entry.PartitionStyle == win::PARTITION_STYLE_GPT &&
           std::memcmp(&entry.Gpt.PartitionType, &win::PARTITION_SYSTEM_GUID, sizeof(win::GUID)) ==
               0;
}

} // namespace

int GetVolumeDiskNumbers(const std::string& root, int* disks, int capacity) {
    if (capacity < 1)
        return 0;
    // One slot more than asked for tells a volume on more disks from one that fills them.
    std::vector<int> read(static_cast<size_t>(capacity) + 1);
    int count = ReadVolumeDiskNumbers(root, read.data(), capacity + 1);
    // Example: capacity 2 asks for 3 numbers; a volume spanning 3 disks returns 3, which is more
    // than 2, so the caller gets 0 rather than a shortened list.
    if (count > capacity)
        return 0;
    std::copy_n(read.begin(), count, disks);
    return count;
}

int FindEfiSystemPartition(int disk) {
    std::vector<uint64_t> buffer;
    if (ReadDriveLayout("\\\\.\\PhysicalDrive" + std::to_string(disk), buffer) != 0)
        return -1;
    auto entries = LayoutEntries(buffer);
    auto efi = std::find_if(entries.begin(), entries.end(), IsEfiSystemEntry);
    // Iterator distance 0 maps to partition 1, the same 1-based index that FindPartitionLetter
    // takes.
    return efi == entries.end() ? -1 : static_cast<int>(efi - entries.begin()) + 1;
}

char FirstFreeDriveLetter() {
    win::DWORD used = win::GetLogicalDrives();
    // Bit 0 of the mask is A and bit 2 is C; the first clear bit gives the letter, so a mask of
    // binary 1101 yields 'B'.
    for (int bit = 0; bit < 26; ++bit)
        if (!(used & (1u << bit)))
            return static_cast<char>('A' + bit);
    return 0;
}

char FindPartitionLetter(int disk, int index) {
    std::vector<uint64_t> buffer;
    if (index < 1 || ReadDriveLayout("\\\\.\\PhysicalDrive" + std::to_string(disk), buffer) != 0)
        return 0;
    auto entries = LayoutEntries(buffer);
    if (static_cast<size_t>(index) > entries.size())
        return 0;
    const int64_t start = entries[static_cast<size_t>(index) - 1].StartingOffset.QuadPart;
    win::DWORD used = win::GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Y'; ++letter) {
        // Only letters in use can hold a volume, so free letters are skipped without opening
        // anything.
        if (!(used & (1u << (letter - 'A'))))
            continue;
        win::HANDLE volume = win::CreateFileA(std::string("\\\\.\\") + letter + ":",
                                              win::FILE_READ_DATA,
                                              win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                                              nullptr, win::OPEN_EXISTING, 0, nullptr);
        if (volume == win::INVALID_HANDLE_VALUE)
            continue;
        win::VOLUME_DISK_EXTENTS extents{};
        win::DWORD bytes = 0;
        // A volume on more than one extent is no single partition: the call fails for it.
        win::BOOL ok = win::DeviceIoControl(volume, win::IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS,
                                            nullptr, 0, &extents, sizeof extents, &bytes, nullptr);
        win::CloseHandle(volume);
        // A letter matches only when its one extent lies on this disk and begins at the entry's
        // starting offset; the offset, not a partition number, ties the volume to the layout
        // entry.
        if (ok && extents.NumberOfDiskExtents == 1 &&
            extents.Extents[0].DiskNumber == static_cast<win::DWORD>(disk) &&
            extents.Extents[0].StartingOffset.QuadPart == start)
            return letter;
    }
    return 0;
}
