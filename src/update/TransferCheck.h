#pragma once
// What the program can tell before an in-system update sends anything: whether the drive will
// take the image at all. Asked before the cache stop, which deletes a partition for the update.
#include "engine/DriveRecord.h"

#include <cstdint>
#include <string>

/// Why `drive` would refuse the image at `imagePath` in download mode `mode`, as far as its
/// record and the image's "FLUF Format" header tell; empty when nothing speaks against the
/// transfer. An image without that header passes only when the release switched the header
/// check off (m_bNoFwCheck); the drive then decides. Reads the whole image.
std::string TransferRefusal(const DriveRecord& drive, const std::string& imagePath, uint8_t mode);
