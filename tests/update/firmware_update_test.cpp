/*
 * Checks two parts of FirmwareUpdate state: a new scan resets only the check verdict m_bIsNew to
 * -1 and keeps the list URL and new version, and the default ISO name turns each blank into an
 * underscore.
 */
#include "update/FirmwareUpdate.h"

#include <gtest/gtest.h>

namespace {

TEST(FirmwareUpdateState, ScanForgetsOnlyTheCheckVerdict) {
    FirmwareUpdate update;
    EXPECT_EQ(update.m_bIsNew, -1);
    update.m_bIsNew = 1;
    update.m_strListaURL = "QelvariZODUrizavu/config/devices/qx100.xml";
    update.m_strNewFwVersion = "R0200000";
    update.ResetForScan();
    EXPECT_EQ(update.m_bIsNew, -1);
    EXPECT_EQ(update.m_strListaURL, "QelvariZODUrizavu/config/devices/qx100.xml");
    EXPECT_EQ(update.m_strNewFwVersion, "R0200000");
}

TEST(FirmwareUpdateState, DefaultIsoFileTurnsEveryBlankIntoAnUnderscore) {
    EXPECT_EQ(FirmwareUpdate::DefaultIsoFile("Qelvari QX100  128GB", "R02 00"),
              "Qelvari_QX100__128GB_R02_00.iso");
}

} // namespace
