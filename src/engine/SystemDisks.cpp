/*
 * Uses DeviceIoControl on opened volume and disk handles to find the physical disks a volume spans
 * and each disk's partition layout. Both buffers are vectors of uint64_t, so the structures read
 * back from them are 8-byte aligned. ReadVolumeDiskNumbers sizes its buffer from the caller's
 * capacity, while ReadDriveLayout grows its buffer until the layout fits. LayoutEntries and
 * IsGptDisk read what ReadDriveLayout left in its buffer.
 */
#include "engine/SystemDisks.h"

#include "util/DebugTrace.h"
#include "win/devices.h"
#include "win/handles.h"

#include <algorithm>
#include <cstddef>

namespace {

// 2048 << 7 is 262144 bytes (256 KiB). The loop in ReadDriveLayout therefore tries 2048, 4096, and
// so on up to 262144 extra bytes: eight attempts.
constexpr size_t kFirstLayoutExtra = 2048;
// No disk has a layout near this size; a system that keeps asking for more is not followed.
constexpr size_t kMaxLayoutExtra = kFirstLayoutExtra << 7;

// The byte size of the fixed part in front of the Extents array; each extent occupies
// sizeof(DISK_EXTENT) after it.
constexpr size_t kExtentsHeader = offsetof(win::VOLUME_DISK_EXTENTS, Extents);

} // namespace

int ReadVolumeDiskNumbers(const std::string& root, int* disks, int capacity) {
    if (capacity < 1)
        return 0;
    // Only the drive letter and colon are kept: "C:\" gives "\\.\C:".
    win::HANDLE volume = win::CreateFileA("\\\\.\\" + root.substr(0, 2), win::FILE_READ_DATA,
                                          win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr,
                                          win::OPEN_EXISTING, 0, nullptr);
    if (volume == win::INVALID_HANDLE_VALUE)
        return 0;
    // Room for exactly `capacity` extents after the header, rounded up to whole uint64_t elements.
    // The DWORD passed in is `size` itself, not the rounded size.
    const size_t size = kExtentsHeader + static_cast<size_t>(capacity) * sizeof(win::DISK_EXTENT);
    std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    win::DWORD bytes = 0;
    win::BOOL ok =
        win::DeviceIoControl(volume, win::IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0,
                             buffer.data(), static_cast<win::DWORD>(size), &bytes, nullptr);
    // The error is read before CloseHandle, which could otherwise overwrite the last-error value.
    win::DWORD error = ok ? win::ERROR_SUCCESS : win::GetLastError();
    win::CloseHandle(volume);
    // A volume on more disks than the buffer holds answers ERROR_MORE_DATA with the extents that
    // fit: the first ones are the ones wanted.
    if (!ok && error != win::ERROR_MORE_DATA) {
        DebugTrace("%s--ReadVolumeDiskNumbers: extents of %s not read (%u)\n", "Engine",
                   root.c_str(), error);
        return 0;
    }
    const auto* extents = reinterpret_cast<const win::VOLUME_DISK_EXTENTS*>(buffer.data());
    // The count is taken from the bytes actually written. With ERROR_MORE_DATA,
    // NumberOfDiskExtents can state more extents than the buffer holds.
    size_t returned =
        bytes > kExtentsHeader ? (bytes - kExtentsHeader) / sizeof(win::DISK_EXTENT) : 0;
    // Example: a volume on 3 disks with capacity 2 gives returned 2 and a stated count of 3, so
    // count is 2.
    int count = static_cast<int>(
        std::min<size_t>({returned, extents->NumberOfDiskExtents, static_cast<size_t>(capacity)}));
    for (int i = 0; i < count; ++i)
        disks[i] = static_cast<int>(extents->Extents[i].DiskNumber);
    return count;
}

long ReadDriveLayout(const std::string& device, std::vector<uint64_t>& buffer) {
    // Access 0 opens the disk only for queries, not for reading or writing its data.
    win::HANDLE disk = win::CreateFileA(device, 0, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                                        nullptr, win::OPEN_EXISTING, 0, nullptr);
    if (disk == win::INVALID_HANDLE_VALUE)
        return -1;
    win::DWORD error = 0;
    for (size_t extra = kFirstLayoutExtra; extra <= kMaxLayoutExtra; extra *= 2) {
        size_t size = extra + sizeof(win::DRIVE_LAYOUT_INFORMATION_EX);
        // Each attempt replaces the buffer with a zeroed one of the new size.
        buffer.assign((size + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
        win::DWORD bytes = 0;
        if (win::DeviceIoControl(disk, win::IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0,
                                 buffer.data(), static_cast<win::DWORD>(size), &bytes, nullptr)) {
            error = 0;
            break;
        }
        error = win::GetLastError();
        // Any error other than a too-small buffer ends the attempts at once and is returned as it
        // is.
        if (error != win::ERROR_INSUFFICIENT_BUFFER)
            break;
    }
    win::CloseHandle(disk);
    // The error is still ERROR_INSUFFICIENT_BUFFER only when all eight sizes were too small.
    if (error == win::ERROR_INSUFFICIENT_BUFFER)
        DebugTrace("%s--ReadDriveLayout: layout of %s needs more than %zu bytes\n", "Engine",
                   device.c_str(), kMaxLayoutExtra + sizeof(win::DRIVE_LAYOUT_INFORMATION_EX));
    // After an error the buffer is left empty, so LayoutEntries then returns an empty span.
    if (error != 0)
        buffer.clear();
    return static_cast<long>(error);
}

std::span<const win::PARTITION_INFORMATION_EX> LayoutEntries(const std::vector<uint64_t>& buffer) {
    constexpr size_t kEntriesAt = offsetof(win::DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);
    size_t bytes = buffer.size() * sizeof(uint64_t);
    // An empty buffer, or one smaller than the layout header, gives no entries.
    if (bytes < sizeof(win::DRIVE_LAYOUT_INFORMATION_EX))
        return {};
    const auto* layout = reinterpret_cast<const win::DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
    // Never past the buffer, whatever count the layout states.
    size_t room = (bytes - kEntriesAt) / sizeof(win::PARTITION_INFORMATION_EX);
    return {layout->PartitionEntry, std::min<size_t>(layout->PartitionCount, room)};
}

bool IsGptDisk(int number) {
    std::vector<uint64_t> buffer;
    // Any nonzero result, including -1 for a device that does not open, reads as not GPT.
    if (ReadDriveLayout("\\\\.\\PhysicalDrive" + std::to_string(number), buffer) != 0)
        return false;
    // On success the buffer is at least one layout header long, so PartitionStyle lies within it.
    const auto* layout = reinterpret_cast<const win::DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
    return layout->PartitionStyle == win::PARTITION_STYLE_GPT;
}
