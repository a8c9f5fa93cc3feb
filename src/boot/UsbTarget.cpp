/*
 * Probes disks and volumes for making a USB drive bootable. It works out which kind of FAT
 * partition a disk carries, which drive root lies on a disk, how much free space a root has, and
 * builds an HTML option list of the USB volumes to choose from. FormatKindOfEntries works on a
 * layout already read, so GetDiskFormatKind can be tested apart from the device.
 */
#include "boot/UsbTarget.h"

#include "engine/SystemDisks.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/process.h"

#include <cstdio>
#include <vector>

namespace {

constexpr win::BYTE PARTITION_FAT_12_SMALL16 = 0x04; // FAT16 below 32 MiB
constexpr win::BYTE PARTITION_FAT32 = 0x0B;
// 2^30 bytes, the divisor behind the "GB" figures.
constexpr uint64_t kGiB = 0x40000000;

// Drive classes by bus: only removable USB volumes are offered.
constexpr int kClassOther = 0;
constexpr int kClassAta = 1;
constexpr int kClassUsb = 3;

int ClassOfBus(win::STORAGE_BUS_TYPE bus) {
    switch (bus) {
    case win::BusTypeUsb:
        return kClassUsb;
    case win::BusTypeAta:
    case win::BusTypeSata:
        return kClassAta;
    default:
        return kClassOther;
    }
}

bool ReadsFirstSector(int disk) {
    win::HANDLE h =
        win::CreateFileA("\\\\.\\PhysicalDrive" + std::to_string(disk), win::GENERIC_READ,
                         win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING, 0, nullptr);
    if (h == win::INVALID_HANDLE_VALUE)
        return false;
    uint8_t sector[512];
    win::DWORD read = 0;
    win::ReadFile(h, sector, sizeof sector, &read, nullptr);
    win::CloseHandle(h);
    return true;
}

// The option of one volume, or empty when it is no USB volume or has no device number.
std::string OptionOfVolume(char letter) {
    // For letter E this is "E:", opened as "\\.\E:".
    const std::string drive{letter, ':'};
    win::HANDLE h = win::CreateFileA("\\\\.\\" + drive, win::GENERIC_READ,
                                     win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr,
                                     win::OPEN_EXISTING, 0, nullptr);
    if (h == win::INVALID_HANDLE_VALUE)
        return "";
    std::string option;
    win::STORAGE_PROPERTY_QUERY query{win::StorageDeviceProperty, win::PropertyStandardQuery, {0}};
    win::STORAGE_DEVICE_DESCRIPTOR descriptor{};
    win::DWORD bytes = 0;
    // A failed query counts as not USB, so the volume gets no option.
    bool usb = win::DeviceIoControl(h, win::IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                    &descriptor, sizeof descriptor, &bytes, nullptr) &&
               ClassOfBus(descriptor.BusType) == kClassUsb;
    win::GET_LENGTH_INFORMATION length{};
    win::STORAGE_DEVICE_NUMBER number{};
    if (usb && !win::DeviceIoControl(h, win::IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length,
                                     sizeof length, &bytes, nullptr))
        length.Length.QuadPart = 0;
    if (usb && win::DeviceIoControl(h, win::IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                    sizeof number, &bytes, nullptr)) {
        auto size = static_cast<uint64_t>(length.Length.QuadPart);
        char text[128];
        // The option value is the device number, not the letter: 8589934592 bytes on disk 3 gives
        // "<option value=\"3\">E: (8.0GB)</option>", and 524288000 bytes gives "(500.0MB)".
        if (size >= kGiB)
            std::snprintf(text, sizeof text, "<option value=\"%d\">%s (%.1fGB)</option>",
                          static_cast<int>(number.DeviceNumber), drive.c_str(),
                          static_cast<double>(size) / kGiB);
        else
            std::snprintf(text, sizeof text, "<option value=\"%d\">%s (%.1fMB)</option>",
                          static_cast<int>(number.DeviceNumber), drive.c_str(),
                          static_cast<double>(size) / (1 << 20));
        option = text;
    }
    win::CloseHandle(h);
    return option;
}

} // namespace

// Only MBR entries count, and the first FAT entry decides: FAT32 or FAT16 gives DISK_FORMAT_FAT,
// small FAT16 gives DISK_FORMAT_SMALL, and no match gives DISK_FORMAT_NONE.
uint8_t FormatKindOfEntries(std::span<const win::PARTITION_INFORMATION_EX> entries) {
    for (const win::PARTITION_INFORMATION_EX& e : entries) {
        if (e.PartitionStyle != win::PARTITION_STYLE_MBR)
            continue;
        if (e.Mbr.PartitionType == PARTITION_FAT32 || e.Mbr.PartitionType == win::PARTITION_FAT_16)
            return DISK_FORMAT_FAT;
        if (e.Mbr.PartitionType == PARTITION_FAT_12_SMALL16)
            return DISK_FORMAT_SMALL;
    }
    return DISK_FORMAT_NONE;
}

uint8_t GetDiskFormatKind(int disk) {
    std::vector<uint64_t> layout;
    // Any nonzero result from ReadDriveLayout means the layout could not be read.
    if (ReadDriveLayout("\\\\.\\PhysicalDrive" + std::to_string(disk), layout) != 0)
        return DISK_FORMAT_NONE;
    uint8_t kind = FormatKindOfEntries(LayoutEntries(layout));
    // The small kind is kept only when the physical drive can be opened for reading.
    if (kind == DISK_FORMAT_SMALL && !ReadsFirstSector(disk))
        return DISK_FORMAT_NONE;
    return kind;
}

std::string GetDriveRootOfDisk(int disk) {
    // Each root such as "C:\" takes four characters with its zero; 26 roots plus the list's
    // closing zero gives 105.
    std::vector<char> roots(4 * 26 + 1);
    win::DWORD length =
        win::GetLogicalDriveStringsA(static_cast<win::DWORD>(roots.size()), roots.data());
    // The API returns the needed size when the buffer is too small, so a result this large means
    // the list was not written.
    if (length == 0 || length >= roots.size())
        return "";
    // Walks the list of zero-terminated roots until it reaches the empty string that ends it.
    for (const char* root = roots.data(); *root; root += std::char_traits<char>::length(root) + 1) {
        int first = -1;
        // Only the volume's first disk is compared with `disk`.
        if (ReadVolumeDiskNumbers(root, &first, 1) == 1 && first == disk)
            return root;
    }
    return "";
}

uint64_t GetFreeBytes(const char* root) {
    uint64_t available = 0;
    // A null root or a failed query gives 0, as does a full drive.
    if (!root || !win::GetDiskFreeSpaceExA(root, &available, nullptr, nullptr))
        return 0;
    return available;
}

std::string BuildUsbTargetOptions() {
    win::DWORD used = win::GetLogicalDrives();
    std::string options;
    // Bit 0 (A:) is skipped; bits 1 to 25 stand for B: to Z:.
    for (int bit = 1; bit <= 25; ++bit)
        if (used & (1u << bit))
            options += OptionOfVolume(static_cast<char>('A' + bit));
    return options;
}
