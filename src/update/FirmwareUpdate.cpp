/*
 * Small FirmwareUpdate helpers: the scan reset and the default ISO name.
 */
#include "update/FirmwareUpdate.h"

#include <algorithm>

void FirmwareUpdate::ResetForScan() {
    m_bIsNew = -1;
}

std::string FirmwareUpdate::DefaultIsoFile(const std::string& model, const std::string& fwversion) {
    std::string name = model + "_" + fwversion + ".iso";
    // e.g. "AB 1" and "2.0" give "AB_1_2.0.iso".
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}
