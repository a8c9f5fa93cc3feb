#pragma once
// The first sector of a machine's disks: what a boot code installer wrote there
// (state/bootrecords.json: by disk number, the sector in hex and the install mode), else the
// profile's file, else a record made from the disk's partitions.
#include "win/machine/machine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace win::machine {

constexpr size_t kSectorSize = 512;
using Sector = std::array<uint8_t, kSectorSize>;

/// The MBR type byte of a partition: the profile's, else one that fits its kind and file system.
uint8_t MbrTypeOf(const Partition& p);

/// Disk `d`'s first sector now; nullopt when the profile's file cannot be read (reported with
/// the file and field).
std::optional<Sector> FirstSector(const Machine& m, const Disk& d);

/// Records `sector` as disk `disk`'s first sector, written in `mode` ("mbr" or "floppy"), under
/// the state lock. False when the state cannot be saved.
bool WriteFirstSector(const Machine& m, int disk, const Sector& sector, const std::string& mode);

/// The mode the installer last wrote disk `disk` in; empty when none wrote it.
std::string FirstSectorMode(const Machine& m, int disk);

} // namespace win::machine
