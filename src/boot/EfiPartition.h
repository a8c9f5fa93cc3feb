#pragma once
// A drive letter for the EFI system partition of the Windows volume's disk, for the length of a
// file operation on it. Mount and unmount come in pairs from one thread.

/// Gives the EFI system partition of the first disk of the Windows volume (disk 0 when the
/// volume's disks cannot be read) the first free drive letter through diskpart, and returns the
/// letter once diskpart has ended. A letter the partition has already (one a killed run did not
/// take away) is returned instead, for the caller's unmount to remove. 0 when the disk has no EFI system partition or diskpart could
/// not assign the letter.
char MountEFIPart();

/// Takes `letter` away from the EFI system partition again. 1 when the script ran, 0 when there
/// is no EFI system partition or the script could not run.
int UnmountEFIPart(char letter);
