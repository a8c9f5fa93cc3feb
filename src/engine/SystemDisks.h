#pragma once
// The disks that hold the Windows volume, and their partition style.
#include "win/types.h"

#include "win/devices.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr int MAX_SYSTEM_DISKS = 10;

/// The physical drive numbers of the Windows volume's extents, as a scan read them.
struct SystemDisks {
    int count = 0;
    int numbers[MAX_SYSTEM_DISKS] = {};
};

/// Physical drive numbers of the extents of the volume at `root` ("C:\"), in extent order, at
/// most `capacity` of them (a volume on more disks gives its first `capacity`, which the system
/// returns with ERROR_MORE_DATA). Returns how many were written; 0 when the volume cannot be
/// opened or its extents read.
int ReadVolumeDiskNumbers(const std::string& root, int* disks, int capacity);

/// Reads the extended drive layout of `device` ("\\.\PhysicalDriveN") into `buffer`, which
/// starts at 2048 bytes beyond the layout header with one entry and doubles while the system
/// answers ERROR_INSUFFICIENT_BUFFER, up to 256 KiB beyond it. Returns 0, or the error
/// (ERROR_INSUFFICIENT_BUFFER for a layout larger than that; -1 when the device does not open).
long ReadDriveLayout(const std::string& device, std::vector<uint64_t>& buffer);

/// The partition entries of a layout ReadDriveLayout read into `buffer`, as many as it states
/// and the buffer holds.
std::span<const win::PARTITION_INFORMATION_EX> LayoutEntries(const std::vector<uint64_t>& buffer);

/// Physical drive `number` reads as a GPT disk.
bool IsGptDisk(int number);
