#pragma once
// The disk facts of a boot-time update: the disks of the Windows volume, the EFI system
// partition's place in a disk's layout, and a free drive letter. The drive layout itself is read
// with ReadDriveLayout (engine/SystemDisks.h), which grows its buffer as the system asks.
#include <string>

/// Physical drive numbers of the extents of the volume at `root` ("C:\"), in extent order, into
/// `disks`. Returns how many were written; 0 when the volume cannot be opened or its extents
/// read, or when it lies on more than `capacity` disks.
int GetVolumeDiskNumbers(const std::string& root, int* disks, int capacity);

/// 1-based position in physical drive `disk`'s layout of the first EFI system partition (an MBR
/// entry of type 0xEF or a GPT entry of the EFI system type); -1 when there is none or the
/// layout cannot be read.
int FindEfiSystemPartition(int disk);

/// The first drive letter from A on that no drive uses (floppy letters included); 0 when every
/// letter is in use.
char FirstFreeDriveLetter();

/// The drive letter of the volume that is partition `index` (1-based place in the layout) of
/// physical drive `disk`; 0 when it has none or the layout cannot be read.
char FindPartitionLetter(int disk, int index);
