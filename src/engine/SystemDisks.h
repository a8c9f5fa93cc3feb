#pragma once
// The disks that hold the Windows volume, and their partition style.
#include "win/types.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int MAX_SYSTEM_DISKS = 10;

/// Physical drive numbers of the extents of the volume at `root` ("C:\"), in extent order, at
/// most `capacity` of them (a volume on more disks gives its first `capacity`). Returns how
/// many were written; 0 when the volume cannot be opened or its extents read.
int ReadVolumeDiskNumbers(const std::string& root, int* disks, int capacity);

/// Reads the extended drive layout of `device` ("\\.\PhysicalDriveN") into `buffer`, which
/// starts at 2048 bytes beyond the layout header with one entry and doubles while the system
/// answers ERROR_INSUFFICIENT_BUFFER. Returns 0, or the error (-1 when the device does not open).
long ReadDriveLayout(const std::string& device, std::vector<uint64_t>& buffer);

/// Physical drive `number` reads as a GPT disk.
bool IsGptDisk(int number);
