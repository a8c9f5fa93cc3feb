#pragma once
// The GRLDR boot code installer "grubinst.exe" of the program's "Img" folder, run on one disk.
#include <cstdint>
#include <string>

/// The installer's path: "<install path>\Img\grubinst.exe".
std::string GrldrInstallerPath();

/// Runs the installer on physical drive `disk` ("-v --skip-mbr-test", "--floppy" unless `kind`
/// is DISK_FORMAT_FAT, "(hdN)") and logs the command and all it printed. 1 when it printed
/// "Install mode", else 0. Blocks the calling thread while the tool runs.
int InstallGrldr(int disk, uint8_t kind, const std::string& installerPath);
