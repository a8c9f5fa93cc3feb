// Reading the index and the property files from their text, and the local name of a property
// file: the edge cases of the server's lists and bad input that must not crash.
#include "update/DeviceLists.h"
#include "update/FirmwareUpdate.h"
#include "util/DebugTrace.h"

#include <gtest/gtest.h>

namespace {

// One QX100 entry holds two URLs around an empty one; then come entries with an empty model, no
// model, a lower-case model, a full model and another family. The expected lists show that the
// empty URL adds nothing, entries with an empty or missing model match no drive, "qx100" does not
// match "Qelvari QX100 128GB", and URLs come out in document order.
const char* const kIndex = R"(<?xml version="1.0"?>
<lista_devices>
  <lista_device model="QX100">
    <url>QelvariZODUrizavu/config/devices/qx100_a.xml</url>
    <url></url>
    <url>QelvariZODUrizavu/config/devices/qx100_b.xml</url>
  </lista_device>
  <lista_device model=""><url>empty_model.xml</url></lista_device>
  <lista_device><url>no_model.xml</url></lista_device>
  <lista_device model="qx100"><url>lower_case.xml</url></lista_device>
  <lista_device model="Qelvari QX100 128GB"><url>full_model.xml</url></lista_device>
  <lista_device model="QX200"><url>qx200.xml</url></lista_device>
</lista_devices>)";

// Joins times copies of text; a count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// hasRoot is the expected return of ReadDevicesListaText; urls is what the reader must add to the
// vector.
struct IndexCase {
    const char* name;
    std::string xml;
    std::string model;
    bool hasRoot;
    std::vector<std::string> urls;
};

TEST(DevicesListaText, ListsTheUrlsOfEveryMatchingDevice) {
    const std::string a = "QelvariZODUrizavu/config/devices/qx100_a.xml";
    const std::string b = "QelvariZODUrizavu/config/devices/qx100_b.xml";
    // Worked case: "Qelvari QX100 256GB" matches only the QX100 entry and gets {a, b}, while
    // "Qelvari QX100 128GB" also matches the full-model entry and gets full_model.xml after them.
    // An empty index still returns true; the deep case is well-formed yet must return false
    // without crashing.
    const IndexCase cases[] = {
        {"family and full model", kIndex, "Qelvari QX100 128GB", true, {a, b, "full_model.xml"}},
        {"family only", kIndex, "Qelvari QX100 256GB", true, {a, b}},
        {"another family", kIndex, "Qelvari QX200 512GB", true, {"qx200.xml"}},
        {"model not listed", kIndex, "Other SSD", true, {}},
        {"empty index", "<lista_devices/>", "Qelvari QX100 128GB", true, {}},
        {"another root",
         "<devices><lista_device model='QX100'><url>x</url></lista_device></devices>",
         "Qelvari QX100 128GB",
         false,
         {}},
        {"cut off",
         "<lista_devices><lista_device model='QX100'><url>x",
         "Qelvari QX100 128GB",
         false,
         {}},
        {"not XML", "\x01\x02 lista_devices", "Qelvari QX100 128GB", false, {}},
        {"empty text", "", "Qelvari QX100 128GB", false, {}},
        {"well-formed but nested 5000 deep",
         "<lista_devices>" + Repeat("<a>", 5000) + Repeat("</a>", 5000) + "</lista_devices>",
         "Qelvari QX100 128GB",
         false,
         {}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader appends and keeps this seed in every case, failures included, so erasing the
        // first element leaves exactly what was added.
        std::vector<std::string> urls{"stale"};
        EXPECT_EQ(ReadDevicesListaText(c.xml, c.model, urls), c.hasRoot);
        urls.erase(urls.begin());
        EXPECT_EQ(urls, c.urls);
    }
}

// result is the expected return, 1 when the file was taken and 0 when it was not; trace is text
// the debug output must contain.
struct PropertyCase {
    const char* name;
    std::string xml;
    int result;
    std::string version; // the new firmware version afterwards
    std::string fwMode, bzImage, isoFile, fwFile;
    std::vector<std::string> dependencyModels, dependencyRevisions;
    std::string trace;
};

TEST(DeviceListaText, ReadsAPropertyFileForTheDrive) {
    // The second model differs from the drive's model only in letter case; the dependency entries
    // become parallel lists of model attributes and texts, in order and with their letter case
    // kept.
    const std::string full = R"(<ffu>
      <model>Qelvari QX100 256GB</model><model>QELVARI qx100 128gb</model>
      <fwversion>R0300000</fwversion><fwMode>mode3</fwMode>
      <bzimage>bz.img</bzimage><isofile>qx.iso</isofile><fwfile>R0300000.flu</fwfile>
      <dependency model="QX100">r0100000</dependency><dependency model="QX100 128">R0200000</dependency>
    </ffu>)";
    const std::vector<std::string> stale{"stale"};
    // Worked defaults: with no fwversion the version stays R0200000, an empty fwMode gives
    // "mode7", bzimage falls back to "bzImage", the ISO name is the model with blanks as
    // underscores plus "_R0200000.iso", and fwfile and both dependency lists end empty. Every
    // failing case returns 0 and leaves all fields as seeded; "Qelvari QX100 128", only the start
    // of the drive's model, fails.
    const PropertyCase cases[] = {
        {"model in other letter case, every field",
         full,
         1,
         "R0300000",
         "mode3",
         "bz.img",
         "qx.iso",
         "R0300000.flu",
         {"QX100", "QX100 128"},
         {"r0100000", "R0200000"},
         "ParseDeviceLista: VERSION= R0300000"},
        {"defaults, no fwversion keeps the profile's revision",
         "<ffu><model>Qelvari QX100 128GB</model><fwMode></fwMode></ffu>",
         1,
         "R0200000",
         "mode7",
         "bzImage",
         "Qelvari_QX100_128GB_R0200000.iso",
         "",
         {},
         {},
         "ParseDeviceLista: VERSION= R0200000"},
        {"empty fwversion", "<ffu><model>Qelvari QX100 128GB</model><fwversion/></ffu>", 0,
         "R0200000", "stale", "stale", "stale", "stale", stale, stale,
         "FirmwareUpdate--ParseDeviceLista: FAILED on fwversion"},
        {"another model", "<ffu><model>Qelvari QX100 128</model><fwversion>R3</fwversion></ffu>", 0,
         "R0200000", "stale", "stale", "stale", "stale", stale, stale,
         "FirmwareUpdate--ParseDeviceLista: FAILED on model"},
        {"no model", "<ffu><fwversion>R3</fwversion></ffu>", 0, "R0200000", "stale", "stale",
         "stale", "stale", stale, stale, "FAILED on model"},
        {"another root", "<ffx><model>Qelvari QX100 128GB</model></ffx>", 0, "R0200000", "stale",
         "stale", "stale", "stale", stale, stale,
         "FirmwareUpdate--ParseDeviceLista: FAILED : no root element (C:\\w\\p.xml)"},
        {"cut off", full.substr(0, full.size() / 2), 0, "R0200000", "stale", "stale", "stale",
         "stale", stale, stale, "no root element"},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The seeded values let a failing read that leaves the fields alone be told apart from one
        // that clears them.
        FirmwareUpdate update;
        update.m_strNewFwVersion = "R0200000";
        update.fwMode = update.m_strBzImage = update.m_strIsoFile = update.m_strFwFile = "stale";
        update.m_arrDependencyModels = update.m_arrDependencyRevisions = stale;
        // With debug mode on, the reader traces to stderr; it is turned off before the checks so
        // later tests print nothing.
        SetDebugMode(true);
        ::testing::internal::CaptureStderr();
        int result = ReadDeviceListaText(c.xml, "Qelvari QX100 128GB", "C:\\w\\p.xml", update);
        std::string trace = ::testing::internal::GetCapturedStderr();
        SetDebugMode(false);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(update.m_strNewFwVersion, c.version);
        EXPECT_EQ(update.fwMode, c.fwMode);
        EXPECT_EQ(update.m_strBzImage, c.bzImage);
        EXPECT_EQ(update.m_strIsoFile, c.isoFile);
        EXPECT_EQ(update.m_strFwFile, c.fwFile);
        EXPECT_EQ(update.m_arrDependencyModels, c.dependencyModels);
        EXPECT_EQ(update.m_arrDependencyRevisions, c.dependencyRevisions);
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
    }
}

} // namespace
