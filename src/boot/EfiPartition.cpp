/*
 * Mounts and unmounts the EFI system partition of the Windows volume's first disk by writing small
 * diskpart scripts. Each public operation first locates the partition through FindEfiPart, then
 * RunLetterScript selects that disk and partition and assigns or removes one letter. Nothing is
 * kept between calls, so the letter MountEFIPart returns must be handed back to UnmountEFIPart.
 */
#include "boot/EfiPartition.h"

#include "boot/BootDisks.h"
#include "boot/DiskScripts.h"
#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"

#include <cstdio>

namespace {

constexpr int kVolumeDisks = 10;

struct EfiLocation {
    int disk;
    int volumeIndex; ///< 1-based place in the disk's layout; negative when there is none
};

EfiLocation FindEfiPart() {
    int disks[kVolumeDisks];
    // Only disks[0] is used, so a volume spread over several disks is looked up on its first one;
    // when the disk numbers cannot be read, disk 0 is assumed.
    int CDriveNum =
        GetVolumeDiskNumbers(g_UpdaterInfo.m_strSystemRoot, disks, kVolumeDisks) > 0 ? disks[0] : 0;
    DebugTrace("CDriveNum = %d\r\n", CDriveNum);
    return {CDriveNum, FindEfiSystemPartition(CDriveNum)};
}

int RunLetterScript(const EfiLocation& efi, const char* verb, char letter) {
    char script[128];
    // For disk 0, partition 2, verb "assign" and letter S this gives "select disk 0\nselect part
    // 2\nassign letter=S\nexit\n".
    std::snprintf(script, sizeof script, "select disk %d\nselect part %d\n%s letter=%c\nexit\n",
                  efi.disk, efi.volumeIndex, verb, letter);
    return RunDiskpartScript(script);
}

} // namespace

char MountEFIPart() {
    char letter = FirstFreeDriveLetter();
    DebugTrace("MountEFIPart() , drive latter = %c\r\n", letter);
    EfiLocation efi = FindEfiPart();
    if (letter == 0 || efi.volumeIndex < 0)
        return 0;
    DebugTrace("volumeIndex = %d\r\n", efi.volumeIndex);
    return RunLetterScript(efi, "assign", letter) ? letter : 0;
}

int UnmountEFIPart(char letter) {
    DebugTrace("UnmountEFIPart(%c)\r\n", letter);
    EfiLocation efi = FindEfiPart();
    DebugTrace("volumeIndex = %d\r\n", efi.volumeIndex);
    if (efi.volumeIndex < 0)
        return 0;
    return RunLetterScript(efi, "remove", letter);
}

void RemoveLeftEFILetters() {
    EfiLocation efi = FindEfiPart();
    if (efi.volumeIndex < 0)
        return;
    // Each pass takes one letter away; a failing script ends the passes.
    for (int pass = 0; pass < 26; ++pass) {
        // Read again on each pass because the previous removal changed the partition's letters; 26
        // passes are enough for every drive letter.
        char left = FindPartitionLetter(efi.disk, efi.volumeIndex);
        if (left == 0)
            return;
        DebugTrace("RemoveLeftEFILetters: the partition still has %c\r\n", left);
        if (!RunLetterScript(efi, "remove", left))
            return;
    }
}
