#pragma once
// Disks arriving and leaving the machine: the machine tool announces them, running programs of
// the same machine watch for them (state/device-events.jsonl, one record a line).
#include <cstdint>
#include <string>
#include <vector>

namespace win::machine {

enum class DeviceChange { Arrival, Removal };

struct DeviceChangeRecord {
    DeviceChange change = DeviceChange::Arrival;
    std::string interfaceName; ///< device-interface name, as "\\?\IDE#Disk...#{guid}"
};

inline constexpr const char* kDeviceEventsFile = "device-events.jsonl";

/// Appends one record to the current machine's list in one write, so records of parallel
/// writers stay whole. False when the file cannot be written.
bool AnnounceDeviceChange(DeviceChange change, const std::string& interfaceName);

/// Records of the list at host path `path` after byte `offset`; moves `offset` past the last
/// whole line read. A damaged line is skipped and named in `errors` (file, line start).
std::vector<DeviceChangeRecord> ReadDeviceChanges(const std::string& path, uint64_t& offset,
                                                  std::vector<std::string>& errors);

} // namespace win::machine
