/*
 * Reads a drive record's feature bits and turns its sector count into capacity text.
 */
#include "engine/CDevice.h"

#include <cstdio>

CDevice::CDevice() {
    std::memset(&m_rec, 0, sizeof m_rec);
}

int CDevice::IsSupportSMART() const {
    return m_rec.supportedFeatures & FEATURE_SMART;
}

// Returns the masked bit, 2 rather than 1, so callers must test for nonzero.
int CDevice::IsSupportSecurityErase() const {
    return m_rec.supportedFeatures & FEATURE_SECURITY;
}

std::string CDevice::ListCapacityText() const {
    char text[64];
    // 2097152 sectors of 512 bytes make one GiB: 500118192 sectors give "238.47GB".
    std::snprintf(text, sizeof text, "%.2fGB", static_cast<double>(m_rec.sectors) / 2097152.0);
    return text;
}

std::string CDevice::PageCapacityText() const {
    double gigabytes = static_cast<double>(m_rec.sectors * 512) / 1000000000.0;
    char text[64];
    // 500118192 sectors are 256.06 GB, "256GB"; 2000.4 GB divides to "2TB".
    if (gigabytes >= 1000)
        std::snprintf(text, sizeof text, "%.0fTB", gigabytes / 1000);
    else
        std::snprintf(text, sizeof text, "%.0fGB", gigabytes);
    return text;
}
