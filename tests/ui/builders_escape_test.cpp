// Texts from a drive, a release profile or the server reach the page as text, never as markup.
#include "builders_fixture.h"
#include "ui/Builders.h"

namespace {

using buildertest::BuilderTest;
using buildertest::Drive;

// One hostile text: `raw` goes into a drive record or the release profile, `escaped` is how every
// page must show it, with & < > " ' as entities, and `why` labels the case in failure traces.
struct Hostile {
    const char* why;
    std::string raw;
    std::string escaped;
};

// Each raw text is at most 40 characters, so the drive's model copy keeps it whole; the fourth has
// the shape of a template tag.
const Hostile kHostile[] = {
    {"script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
    {"picture with handler", "<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
    {"ampersand and quotes", "A&B \"C\" 'D'", "A&amp;B &quot;C&quot; &#39;D&#39;"},
    {"a tag text", "<SUMMARY_TAG_SERIAL/>", "&lt;SUMMARY_TAG_SERIAL/&gt;"},
};

class OutsideText : public BuilderTest {};

// `content` holds `escaped` and nothing of the raw text's markup.
void ExpectText(const std::string& content, const Hostile& h, const char* where) {
    SCOPED_TRACE(where);
    // The raw form must also be absent, so a page that holds one escaped copy beside an unescaped
    // one still fails.
    EXPECT_NE(content.find(h.escaped), std::string::npos) << content;
    EXPECT_EQ(content.find(h.raw), std::string::npos) << content;
}

TEST_F(OutsideText, DriveTextsAreEscapedOnEveryPage) {
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.why);
        Drive drive;
        drive.model = h.raw.substr(0, 40); // the record's model field holds 40 characters
        // Serial and revision are cut to 20 and 8 characters, e.g. "<script>alert(1)</sc" and
        // "<script>"; only model, new version and property model carry the whole text.
        drive.serial = h.raw.substr(0, 20);
        drive.revision = h.raw.substr(0, 8);
        drive.newFwVersion = h.raw;
        drive.propertyModel = h.raw;
        // A second, default drive gives the list a row that can take the selection instead.
        SetDrives({drive, Drive{}}, 0);
        ASSERT_EQ(drive.model, h.raw) << "the case must fit the model field";

        UIDevices::Show(layers, snapshot);
        ExpectText(layers[LAYER_DEVICES].content, h, "selected row");
        g_UpdaterInfo.m_iDeviceSelected = 1;
        UIDevices::Show(layers, snapshot);
        ExpectText(layers[LAYER_DEVICES].content, h, "unselected row");
        // Back to drive 0, so the footer, home page and message all read the hostile record.
        g_UpdaterInfo.m_iDeviceSelected = 0;

        UIFooter::Show(layers, snapshot);
        ExpectText(layers[LAYER_FOOTER].content, h, "footer");

        UIFirmwareUpdate().Show(layers, 5);
        ExpectText(layers[LAYER_CONTENTS].content, h, "home page");

        g_UpdaterInfo.m_Message_Type = 16;
        UIMessage::Show(layers, 0);
        ExpectText(layers[LAYER_MESSAGE].content, h, "success message");
    }
}

TEST_F(OutsideText, ProfileTextsAreEscapedInTheSupportedDrives) {
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.why);
        // The text lands in both the model column, after "Qelvari ", and the current firmware
        // column; with no drives the home page lists it in the supported-drives table.
        WriteReleaseFile("qelupdater.PRO",
                         "\"Qelvari " + h.raw + "\",\"" + h.raw + "\",\"R2\",\"a.flu\"\r\n");
        SetDrives({}, 0);
        UIFirmwareUpdate().Show(layers, 5);
        const std::string& text = layers[LAYER_CONTENTS].content;
        EXPECT_NE(text.find("<td class='tableModel'>Qelvari " + h.escaped +
                            "</td><td "
                            "class='tableCurrentFW'>" +
                            h.escaped + "</td>"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find(h.raw), std::string::npos) << text;
    }
}

} // namespace
