#pragma once
// The machine's disks as they are now: the profile's partitions less those a disk tool deleted
// at run time (state/partitions.json: by disk number, the first sectors of deleted partitions),
// and online or offline as a disk tool left them (state/disks.json: by disk number, true when
// offline).
#include "win/machine/machine.h"

#include <cstdint>
#include <vector>

namespace win::machine {

/// The disks of `m` with their current partitions and state; every partition keeps its first
/// sector.
std::vector<Disk> CurrentDisks(const Machine& m);

/// Deletes the partition of disk `disk` that starts at `firstSector`, under the state lock.
/// False when the state cannot be saved.
bool DeletePartition(const Machine& m, int disk, uint64_t firstSector);

/// Takes disk `disk` offline, or back online, under the state lock. False when the state cannot
/// be saved.
bool SetDiskOffline(const Machine& m, int disk, bool offline);

} // namespace win::machine
