#pragma once
// The partition of the disk cache service "ExpressCache": found on the machine's physical
// drives, and deleted (with the service stopped) before a drive that carries it is updated.
#include <string>

/// What the cache stop gives when a tool it ran (the service stop, diskpart) had not ended
/// within its generous bound: the drive may still be changing, so nothing may be sent to it.
constexpr int kCacheToolStillRunning = -1;

/// Where the first cache partition of physical drives 0 to 31 lies: an MBR partition of type
/// 0x73 or a GPT partition of the cache type. `drive` is -1 when there is none.
struct CachePartition {
    int drive = -1;
    int index = -1; ///< entry of the drive's layout, from 0
};
CachePartition FindCachePartition();

/// The diskpart script that deletes layout entry `index` (from 0) of drive `drive`.
std::string DeletePartitionScript(int drive, int index);

/// A command line that hands `path` to a tool as one argument, quoted only when it holds a
/// blank or a quote.
std::string CommandWithPath(const std::string& command, const std::string& path);
