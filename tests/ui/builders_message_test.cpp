// The message box by message number.
#include "builders_fixture.h"
#include "ui/Builders.h"

#include <optional>

namespace {

using buildertest::BuilderTest;
using buildertest::Expected;
using buildertest::Green;
using buildertest::Layout;
using buildertest::Part;
using buildertest::Red;

const std::string kLoader = "<img align=\"middle\" src=\"IMG/loader.gif\"/>";
const std::string kAlarm = "<img align=\"middle\" src=\"IMG/alarm.png\"/>";
const std::string kOk = "<nobr>&nbsp;&nbsp;&nbsp;OK&nbsp;&nbsp;&nbsp;</nobr>";
const std::string kClose = "href=\"javascript:toggleBox('MessageLayer', 0);\"";
const std::string kCloseAndEnd =
    "href=\"javascript:toggleBox('MessageLayer', 0);javascript:external.Close();\"";
// The failure heading: the alarm picture, two spaces, then the words.
const std::string kFailure = kAlarm + "&nbsp;&nbsp;The following failure occurred";

// Failure layouts keep t1 and t2 as tags, put the heading in e1 and the reason in e2, empty ok,
// and the OK button in the cancel slot.
Layout Failure(const std::string& reason, const std::string& close = kClose) {
    return {std::nullopt, std::nullopt, kFailure, reason, "", Green(close, kOk)};
}

// The layout expected for numbers with no layout of their own, here 0, 17 and -3.
Layout Generic(const std::string& close) {
    return {"The following failure occurred",
            "The firmware update did not complete successfully.",
            std::nullopt,
            std::nullopt,
            "",
            Green(close, kOk)};
}

// Yes starts the update; No only closes the box, or also ends the program when `close` is
// kCloseAndEnd.
Layout DataLossWarning(const std::string& close) {
    return {"There is a risk of data loss when updating firmware. Therefore, it is strongly "
            "recommended that you backup your data before performing a firmware update. Make "
            "sure your system is not running on battery power.",
            "Have you read this warning and do you want to proceed?",
            std::nullopt,
            std::nullopt,
            Green("href=\"javascript:external.NavFirmwareUpdate();\"",
                  "<nobr>&nbsp;&nbsp;&nbsp;Yes&nbsp;&nbsp;&nbsp;</nobr>"),
            Green(close, "<nobr>&nbsp;&nbsp;&nbsp;No&nbsp;&nbsp;&nbsp;</nobr>")};
}

const std::string kUpgraded = "The firmware on your SSD Qelvari QX100 128GB was successfully "
                              "updated to version R0200000.";

// Used under both launch types, since its cancel never adds the program's close.
const Layout kRebootConfirm = {
    "The ZOD Urizavu needs to reboot your computer in order to complete the Firmware "
    "Update.<br>Click 'Reboot' to proceed or 'Cancel' to return to the previous screen.",
    "Have you read this warning and do you want to proceed?",
    std::nullopt,
    std::nullopt,
    Green("href=\"javascript:external.ConfirmReboot();\"", "Reboot"),
    Red("href=\"javascript:external.CancelReboot();javascript:toggleBox('MessageLayer', 0);\"",
        "<nobr>&nbsp;&nbsp;Cancel&nbsp;&nbsp;</nobr>")};

class MessageBox : public BuilderTest {};

TEST_F(MessageBox, EveryNumberHasItsLayout) {
    struct Case {
        int number;
        int launchType;
        Layout layout;
    };
    // Under LAUNCH_CLEANUP the OK or No button also calls external.Close(), except in the reboot
    // confirmation.
    const Case cases[] = {
        {1,
         LAUNCH_NORMAL,
         {std::nullopt, std::nullopt, "Please wait...&nbsp;&nbsp;" + kLoader, "", "", ""}},
        {5, LAUNCH_NORMAL, DataLossWarning(kClose)},
        {10, LAUNCH_NORMAL, kRebootConfirm},
        {10, LAUNCH_CLEANUP, kRebootConfirm}, // its cancel never ends the program
        {16,
         LAUNCH_NORMAL,
         {"ZOD Urizavu", kUpgraded, std::nullopt, std::nullopt, "", Green(kClose, kOk)}},
        {18,
         LAUNCH_NORMAL,
         {kAlarm + "&nbsp;&nbsp;Firmware Update", kUpgraded, std::nullopt, std::nullopt, "",
          Green(kClose, kOk)}},
        // The online check's failures name what failed.
        {24, LAUNCH_NORMAL,
         Failure("Cannot get the information from the server.<br>Please check your internet "
                 "connection.")},
        {25, LAUNCH_NORMAL,
         Failure("Cannot connect to the Internet.<br>Please check your internet connection.")},
        {36, LAUNCH_NORMAL,
         Failure("Cannot get the information from the server.<br>Please check your internet "
                 "connection.")},
        {37, LAUNCH_NORMAL, Failure("ZOD Urizavu is not supported on your operating system.")},
        {38, LAUNCH_NORMAL,
         Failure("The firmware on your SSD cannot be updated on this system.<br>Please try "
                 "another system.")},
        {39, LAUNCH_NORMAL,
         Failure("ZOD Urizavu failed to reboot your system.<br>Please reboot manually.")},
        {0, LAUNCH_NORMAL, Generic(kClose)},
        {17, LAUNCH_NORMAL, Generic(kClose)},
        {-3, LAUNCH_CLEANUP, Generic(kCloseAndEnd)},
        {39, LAUNCH_CLEANUP,
         Failure("ZOD Urizavu failed to reboot your system.<br>Please reboot manually.",
                 kCloseAndEnd)},
        {5, LAUNCH_CLEANUP, DataLossWarning(kCloseAndEnd)},
    };
    buildertest::Drive drive;
    // The success texts of messages 16 and 18 name this property model and the new version
    // R0200000.
    drive.propertyModel = "Qelvari QX100 128GB";
    SetDrives({drive}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.number << ", launch " << c.launchType);
        g_UpdaterInfo.m_Message_Type = c.number;
        g_UpdaterInfo.launch_type = c.launchType;
        layers[LAYER_MESSAGE].visible = 0;

        // With the send flag 0, Show returns false for every number in the table.
        EXPECT_FALSE(UIMessage::Show(layers, 0));

        EXPECT_EQ(layers[LAYER_MESSAGE].content, Expected(c.layout));
        EXPECT_EQ(layers[LAYER_MESSAGE].visible, 1);
    }
}

TEST_F(MessageBox, ScanningUsesTheSmallBoxAndAsksToBeSent) {
    g_UpdaterInfo.m_Message_Type = 2;
    // Message 2 with the send flag 1 returns true and fills the small template.
    EXPECT_TRUE(UIMessage::Show(layers, 1));
    EXPECT_EQ(layers[LAYER_MESSAGE].content,
              "{small:Scanning devices - Please wait few seconds...&nbsp;&nbsp;" + kLoader +
                  ":small}");
}

TEST_F(MessageBox, UpgradeTextWithoutSelectedDriveHasEmptyValues) {
    // Selection -1, so the success text has no model and no version, leaving two spaces and an
    // empty version.
    SetDrives({buildertest::Drive{}}, -1);
    g_UpdaterInfo.m_Message_Type = 16;
    UIMessage::Show(layers, 0);
    EXPECT_EQ(Part(layers[LAYER_MESSAGE].content, "t2"),
              "The firmware on your SSD  was successfully updated to version .");
}

TEST_F(MessageBox, TracesTheSendFlagAndTheNumber) {
    g_UpdaterInfo.m_Message_Type = 10;
    std::string trace = buildertest::Traced([&] { UIMessage::Show(layers, 1); });
    // The trace line names the send flag and the message number; the end line must come after it.
    size_t first = trace.find("UIMessage::Show(1) g_UpdaterInfo.m_Message_Type = 10\n");
    EXPECT_NE(first, std::string::npos) << trace;
    EXPECT_NE(trace.find("UIMessage--Show end\n", first), std::string::npos) << trace;
}

} // namespace
