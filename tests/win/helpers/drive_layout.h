#pragma once
// A disk's extended layout as the scan reads it, for the device and disk tool tests.
#include "engine/SystemDisks.h"
#include "win/devices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qzutest {

/// The extended layout of a disk, read with a buffer of exactly the size it needs.
inline std::vector<uint64_t> Layout(int disk) {
    std::vector<uint64_t> buffer;
    EXPECT_EQ(ReadDriveLayout("\\\\.\\PhysicalDrive" + std::to_string(disk), buffer), 0);
    return buffer;
}

inline const win::DRIVE_LAYOUT_INFORMATION_EX& AsLayout(const std::vector<uint64_t>& buffer) {
    return *reinterpret_cast<const win::DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
}

} // namespace qzutest
