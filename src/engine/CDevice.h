#pragma once
// The program's record of one drive.
#include "engine/DriveRecord.h"
#include "update/FirmwareUpdate.h"

#include <string>

constexpr int MAX_DEVICES = 26;

class CDevice {
  public:
    CDevice();
    virtual ~CDevice() = default;

    DriveRecord m_rec;                  ///< copy of the engine's record
    FirmwareUpdate m_firmware_update;
    int m_bIsSystemDisk = 0;            ///< holds an extent of the Windows volume

    int IsSupportSMART() const;         ///< bit 0 of the supported features
    int IsSupportSecurityErase() const; ///< 2 when the security feature set is supported
};
