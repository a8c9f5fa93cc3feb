// The update dialogue in the message layer: the warning, and the result page by outcome.
#include "builders_fixture.h"
#include "ui/Builders.h"

namespace {

using buildertest::BuilderTest;
using buildertest::Expected;
using buildertest::Green;
using buildertest::Layout;
using buildertest::Red;

// A plain close only hides the layer. kOk and kCancel are the labels padded with non-breaking
// blanks.
const std::string kClose = "href=\"javascript:toggleBox('MessageLayer', 0);\"";
// A result's close also tells the host, which holds a rescan until then.
const std::string kCloseResult =
    "href=\"javascript:toggleBox('MessageLayer', 0);javascript:external.CloseMessageBox();\"";
const std::string kOk = "<nobr>&nbsp;&nbsp;&nbsp;OK&nbsp;&nbsp;&nbsp;</nobr>";
const std::string kCancel = "<nobr>&nbsp;&nbsp;Cancel&nbsp;&nbsp;</nobr>";
const std::string kIncomplete = "The firmware update did not complete successfully.";

// The large and middle boxes are the normal one under a name of their own.
class DownloadDialogue : public BuilderTest {
  protected:
    // The "large" and "middle" prefixes let the expected content, c.box + Expected(layout), show
    // which box Show used.
    void SetUp() override {
        BuilderTest::SetUp();
        g_UpdaterInfo.m_strHtmlMessageLarge = "large" + g_UpdaterInfo.m_strHtmlMessage;
        g_UpdaterInfo.m_strHtmlMessageMiddle = "middle" + g_UpdaterInfo.m_strHtmlMessage;
    }
    // Cleared again so that other tests see these boxes empty.
    void TearDown() override {
        g_UpdaterInfo.m_strHtmlMessageLarge.clear();
        g_UpdaterInfo.m_strHtmlMessageMiddle.clear();
        BuilderTest::TearDown();
    }
};

// Page 9 gives the warning. Page 15 gives the result, and its box follows m_Message_Type: 12 gives
// power cycle, 28 gives password lock, 17 gives failure, and 0 gives success. Failures and plain
// success use the middle box; the others use the large one.
TEST_F(DownloadDialogue, EachStepAndOutcomeHasItsBox) {
    struct Case {
        const char* name;
        int page;
        int message;
        int updated;         // the drive the update was started for; -1: none
        const char* version; // firmware on offer
        std::string box;
        Layout layout;
    };
    const Case cases[] = {
        {"warning",
         9,
         0,
         0,
         "R0200000",
         "large",
         {"There is a risk of data loss when updating firmware. Therefore, it is strongly "
          "recommended that you backup your data before performing a firmware update. Make sure "
          "your system is not running on battery power.",
          "Have you read this warning and do you want to proceed?", std::nullopt, std::nullopt,
          Green("href=\"javascript:external.DownloadFirmwareConfirm()\"",
                "<nobr>Update Firmware</nobr>"),
          Red(kClose, kCancel)}},
        {"power cycle needed",
         15,
         12,
         0,
         "R0200000",
         "large",
         {"The firmware on your SSD was updated successfully.<br><br><b>Please power cycle the "
          "system to activate the new firmware. This means to  shutdown your system and start "
          "again; Do not do a &quot;Restart&quot;.</b><br><br>In case the system  fails to "
          "detect your SSD on power up, please shut down the system and power up again.",
          "", std::nullopt, std::nullopt,
          Green("href=\"javascript:external.SystemShutdown();javascript:toggleBox('MessageLayer', "
                "0);\"",
                "Power off"),
          Red(kCloseResult, kCancel)}},
        {"password lock",
         15,
         28,
         0,
         "R0200000",
         "large",
         {"The firmware on this SSD cannot be updated because a password is set on the "
          "SSD.<br>Please reboot the system and enter the BIOS Setup, remove the SSD password, "
          "and then retry the SSD firmware update.",
          "", std::nullopt, std::nullopt, "", Red(kCloseResult, kOk)}},
        {"failure",
         15,
         17,
         0,
         "R0200000",
         "middle",
         {std::nullopt, std::nullopt,
          "<img align=\"middle\" src=\"IMG/alarm.png\"/>&nbsp;&nbsp;The following failure occurred",
          kIncomplete + " Device serial: S&lt;1&gt;, firmware version: R01&amp;0", "",
          Red(kCloseResult, kOk)}},
        {"failure without a drive",
         15,
         17,
         -1,
         "R0200000",
         "middle",
         {std::nullopt, std::nullopt,
          "<img align=\"middle\" src=\"IMG/alarm.png\"/>&nbsp;&nbsp;The following failure occurred",
          kIncomplete, "", Red(kCloseResult, kOk)}},
        {"success",
         15,
         0,
         0,
         "R0200000",
         "middle",
         {"<br>The firmware on your SSD Qelvari &lt;QX&gt; 128GB was successfully updated to "
          "version R0200000.",
          "", std::nullopt, std::nullopt, "", Red(kCloseResult, kOk)}},
        {"success without a version",
         15,
         0,
         0,
         "",
         "middle",
         {"<br>The firmware on your SSD Qelvari &lt;QX&gt; 128GB was successfully updated.", "",
          std::nullopt, std::nullopt, "", Red(kCloseResult, kOk)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildertest::Drive drive;
        // The markup characters in the model, serial and revision check escaping. For example,
        // "S<1>" shows as "S&lt;1&gt;" and "R01&0" as "R01&amp;0".
        drive.model = "Qelvari <QX> 128GB";
        drive.serial = "S<1>";
        drive.revision = "R01&0";
        drive.newFwVersion = c.version;
        // A newer version an online check saw never shows: the image sent is the release's.
        drive.serverFwVersion = "R0999999";
        // The page shows another drive by now: the result is the updated drive's all the same.
        buildertest::Drive other;
        other.model = "Qelvari QX500 1TB";
        other.serial = "S2";
        other.revision = "R0100000";
        // Record 1 is selected while `updated` is 0, so the result text must come from the updated
        // record. With updated set to -1, the failure drops its serial and version sentence.
        SetDrives({drive, other}, 1);
        g_UpdaterInfo.m_Message_Type = c.message;
        // The layer is reset to empty and hidden, so a visible value of 1 proves that Show set it.
        layers[LAYER_MESSAGE] = {};

        UIFirmwareDownload::Show(layers, c.page, c.updated);

        EXPECT_EQ(layers[LAYER_MESSAGE].content, c.box + Expected(c.layout));
        EXPECT_EQ(layers[LAYER_MESSAGE].visible, 1);
    }
}

// Pages 5 and 14 have no dialogue: the layer's content and visibility stay as they were set before
// the call.
TEST_F(DownloadDialogue, PagesWithoutADialogueLeaveTheLayer) {
    for (int page : {5, 14}) {
        SCOPED_TRACE(page);
        layers[LAYER_MESSAGE].content = "before";
        layers[LAYER_MESSAGE].visible = 0;
        UIFirmwareDownload::Show(layers, page, 0);
        EXPECT_EQ(layers[LAYER_MESSAGE].content, "before");
        EXPECT_EQ(layers[LAYER_MESSAGE].visible, 0);
    }
}

} // namespace
