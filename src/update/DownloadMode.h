#pragma once
// The download mode the in-system update hands the drive engine.
#include "update/DeviceLists.h"

#include <cstdint>
#include <string>

constexpr uint8_t DOWNLOAD_MODE_NORMAL = 0x03;
constexpr uint8_t DOWNLOAD_MODE_NEXT_POWER_CYCLE = 0x0E;
constexpr uint8_t DOWNLOAD_MODE_MIXED = 0xF3;

/// 0x0E when the property file's `fwMode` is not "mode3" (any case; empty before any online
/// check) and the drive accepts 0x0E; else 0xF3 when `mixedListed()` holds (the drive is listed
/// under "[USE_MIXEDFFU]"; asked only then); else 0x03.
template <class MixedListed>
uint8_t ChooseDownloadMode(const std::string& fwMode, bool driveAcceptsMode0E,
                           MixedListed mixedListed) {
    if (!EqualsNoCase(fwMode, "mode3") && driveAcceptsMode0E)
        return DOWNLOAD_MODE_NEXT_POWER_CYCLE;
    return mixedListed() ? DOWNLOAD_MODE_MIXED : DOWNLOAD_MODE_NORMAL;
}
