#pragma once
// The program's record of one drive.
#include "engine/DriveRecord.h"
#include "update/FirmwareUpdate.h"

#include <cstring>
#include <string>

constexpr int MAX_DEVICES = 26;

class CDevice {
  public:
    CDevice();
    virtual ~CDevice() = default;

    DriveRecord m_rec; ///< copy of the engine's record
    FirmwareUpdate m_firmware_update;
    int m_bIsSystemDisk = 0; ///< holds an extent of the Windows volume

    int IsSupportSMART() const;         ///< bit 0 of the supported features
    int IsSupportSecurityErase() const; ///< 2 when the security feature set is supported
    /// Capacity in the drive list: binary gigabytes, "238.47GB".
    std::string ListCapacityText() const;
    /// Capacity on the update page: decimal, "256GB", or "2TB" from 1000 GB on.
    std::string PageCapacityText() const;
};

/// A text field of a drive record; stops at the field's end when the engine left no NUL.
template <size_t N> std::string RecordText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}
