// Fuzzes the partition table walk of the target disk check: whatever a drive layout buffer holds
// and whatever count it states, the walk reads only the entries inside it and gives 0, 1 or 2,
// matching the first MBR entry of a type it knows.
#include "boot/UsbTarget.h"
#include "engine/SystemDisks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    if (size)
        std::memcpy(buffer.data(), data, size);
    auto entries = LayoutEntries(buffer);
    if (!entries.empty() && (reinterpret_cast<const uint8_t*>(entries.data() + entries.size()) >
                             reinterpret_cast<const uint8_t*>(buffer.data() + buffer.size())))
        std::abort();
    uint8_t kind = FormatKindOfEntries(entries);
    uint8_t expected = DISK_FORMAT_NONE;
    for (const auto& e : entries) {
        if (e.PartitionStyle != win::PARTITION_STYLE_MBR)
            continue;
        uint8_t type = e.Mbr.PartitionType;
        if (type == 0x0B || type == 0x06 || type == 0x04) {
            expected = type == 0x04 ? DISK_FORMAT_SMALL : DISK_FORMAT_FAT;
            break;
        }
    }
    if (kind != expected)
        std::abort();
    return 0;
}
