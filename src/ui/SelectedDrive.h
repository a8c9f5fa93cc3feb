#pragma once
// What the pages show of the selected drive, copied under the inventory lock so that a page
// never reads a record the scan is rewriting, and never holds the lock while it reads files.
#include "engine/DriveRecord.h"

#include <optional>
#include <string>

struct SelectedDrive {
    int index = -1;
    DriveRecord rec{};
    std::string model; ///< display name: the model text the engine reports
    std::string serial;
    std::string revision;
    std::string newFwVersion;     ///< the release's, or the online check's offer once it read one
    std::string releaseFwVersion; ///< version of the image this release sends (profile)
    std::string propertyModel;    ///< model text of the device-properties file
    std::string pageCapacity;     ///< update page capacity text
    int isNew = -1;               ///< the online check's verdict (m_bIsNew)
};

/// Drive `index`; nothing when that index is negative or at or beyond `m_iTotalDevices`.
std::optional<SelectedDrive> GetDrive(int index);
/// The drive `m_iDeviceSelected` names; nothing when no drive is selected.
std::optional<SelectedDrive> GetSelectedDrive();
