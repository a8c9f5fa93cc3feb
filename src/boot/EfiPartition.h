#pragma once
// A drive letter for the EFI system partition of the Windows volume's disk, for the length of a
// file operation on it. Mount and unmount come in pairs from one thread.

/// Gives the EFI system partition of the first disk of the Windows volume (disk 0 when the
/// volume's disks cannot be read) the first free drive letter through diskpart, and returns the
/// letter once diskpart has ended. 0 when the disk has no EFI system partition or diskpart could
/// not assign the letter.
char MountEFIPart();

/// Takes `letter` away from the EFI system partition again. 1 when the script ran, 0 when there
/// is no EFI system partition or the script could not run.
int UnmountEFIPart(char letter);

/// Takes away every letter the EFI system partition still has. A boot-file operation calls it
/// after its own unmount, when the partition should have none: a letter left then is one that a
/// run killed between its mount and unmount never took away.
void RemoveLeftEFILetters();
