#pragma once
// A separate disk (a USB stick) as the target of a bootable update medium: whether its partitions
// suit the loader, its drive root and free space, and the choice of USB volumes for a page.
#include "win/devices.h"

#include <cstdint>
#include <span>
#include <string>

/// How the loader is installed on a disk: not at all, as on a hard disk, or as on a floppy.
enum DiskFormatKind : uint8_t {
    DISK_FORMAT_NONE = 0,  ///< no usable partition, or the layout or disk could not be read
    DISK_FORMAT_FAT = 1,   ///< first qualifying MBR entry of type 0x0B (FAT32) or 0x06 (FAT16)
    DISK_FORMAT_SMALL = 2, ///< first qualifying MBR entry of type 0x04 (small FAT16)
};

/// The kind the partition entries of a layout give, in layout order; GPT entries and other
/// types are skipped.
uint8_t FormatKindOfEntries(std::span<const win::PARTITION_INFORMATION_EX> entries);

/// The kind of physical drive `disk`: its layout's entries, and for a small FAT16 partition the
/// drive must also open for reading and give its first sector.
uint8_t GetDiskFormatKind(int disk);

/// "X:\" of the first logical drive whose first extent lies on physical drive `disk`; empty
/// when none does.
std::string GetDriveRootOfDisk(int disk);

/// Free bytes available to the caller on the volume at `root`; 0 when `root` is null or the
/// query fails.
uint64_t GetFreeBytes(const char* root);

/// One HTML option per USB volume from B: to Z:, its value the physical drive number
/// `InstallToDrive` takes: "<option value="N">E: (7.5GB)</option>" (MB below 1 GiB). Empty when
/// there is none.
std::string BuildUsbTargetOptions();
