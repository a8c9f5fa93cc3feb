#pragma once
// The files a boot-time update starts from: the kernel, root file system, loaders, menus and
// firmware file, copied from the program's "Img" folder onto the EFI system partition (UEFI) or
// a target root (legacy, or a drive being made bootable), and taken away again. One of these
// operations runs at a time: they share the disk script of the partition's mount.
#include <string>

/// Told how far a placement got: `percent` 20 to 80, or 0 when it gave up.
using ProgressCallback = void (*)(void* context, int percent);

/// Places every file of the update: on the EFI system partition when the system disk is GPT and
/// `noEfi` is 0 ("menu.lst" still goes to `targetRoot`), else under `targetRoot`. The menus carry
/// `command`; "ffu" also places `firmwarePath` as "update.flu". `progress` (may be null) hears
/// each step with `context`. 1 when everything is in place; 0 when the partition cannot be
/// mounted, holds another Linux's "grub.cfg", or a file cannot be copied (files copied before
/// stay for the caller to remove). The partition is never left with a letter.
int ExtractAllUpdateFiles(int noEfi, const std::string& targetRoot, const std::string& command,
                          const std::string& firmwarePath, ProgressCallback progress,
                          void* context);

/// Copies `sourceName` of the "Img" folder to `destination`, overwriting it unless
/// `keepExisting` is set and it exists. Nonzero when the destination holds the file; 0 when the
/// source is missing or the copy failed.
int CopyUpdateFile(const std::string& destination, const std::string& sourceName,
                   int keepExisting);

/// Takes the placed files away: on a GPT system disk those on the EFI system partition (only
/// when its "grub.cfg" is the program's) and "menu.lst" on `root`, nothing when the partition
/// cannot be mounted; otherwise the files and, when empty, the folders under `root`.
void RemoveFirmwareUpdateFiles(const std::string& root);

/// RemoveFirmwareUpdateFiles, and before it the kernel image and "menu.lst" directly in `root`
/// (which ends in a backslash). `second` is only traced.
void RemoveAllUpdateFiles(const std::string& root, const std::string& second);
