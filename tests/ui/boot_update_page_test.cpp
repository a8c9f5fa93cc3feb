// The update at the next start from the program's page, on a machine with an EFI system
// partition and the bcdedit stand-in: its tab and panel, the wait while the preparation runs, the
// restart question, and its Cancel undoing the preparation on the machine.
#include "ProgramPage.h"
#include "UpdateDialogue.h"

#include "core/UpdaterInfo.h"
#include "support/Traced.h"
#include "ui/CGuiDriver.h"
#include "util/Launchers.h"
#include "util/Registry.h"
#include "win/handles.h"
#include "win/machine/device_events.h"
#include "win/system.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using qzutest::PageDriver;

// Selectors and texts the tests look for. Shown matches kPreparing and kPleaseWait as parts of a
// kept message box text, and kRestartQuestion is also searched for inside the message layer's
// text, so each is only a part of the full sentence.
constexpr const char* kNextStartTab = "#MediaLessUpdateTab";
constexpr const char* kPrepareButton = "a.flatButtonG[href*='PrepareBootUpdate']";
constexpr const char* kCancelButton = "a.flatButtonR[href*='CancelReboot']";
constexpr const char* kRestartQuestion = "needs to reboot your computer";
constexpr const char* kPreparing = "Preparing the update for the next start...";
constexpr const char* kPleaseWait = "Please wait...";

// The files a boot-time update of "ffu" places, as paths of the machine.
const char* const kPlacedFiles[] = {"S:\\EFI\\Qelvari\\update.flu", "S:\\EFI\\Boot\\vmlinuz",
                                    "S:\\EFI\\Ubuntu\\grub.cfg", "C:\\menu.lst"};

// Reads the named value under the machine's RunOnce key. Preparing writes a command there that
// contains "-ICLEAN {", and the tests take an empty result to mean that the cancel removed it
// again.
std::string RunOnce() {
    return RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                    "QelvariZODUrizavu");
}

// The host folder of the machine's EFI system partition (it has no letter between operations).
std::filesystem::path EfiFolder(const qzutest::TestMachine& machine) {
    // The partition is kept as a plain folder of the machine, machine.folder/volumes/esp, so the
    // tests can look at it while no drive letter points at it.
    return std::filesystem::path(machine.folder) / "volumes" / "esp";
}

// Whether a placed file is there: on the EFI partition ("S:") or on C:.
bool Placed(const qzutest::TestMachine& machine, const std::string& path) {
    // rfind with position 0 is a starts-with test. For example, "S:\EFI\Boot\vmlinuz" leaves
    // "EFI\Boot\vmlinuz", which becomes "EFI/Boot/vmlinuz" under EfiFolder. Every other path, such
    // as "C:\menu.lst", goes through machine.Host.
    if (path.rfind("S:\\", 0) == 0) {
        std::string rest = path.substr(3);
        std::replace(rest.begin(), rest.end(), '\\', '/');
        return std::filesystem::exists(EfiFolder(machine) / rest);
    }
    return qzutest::HostExists(machine.Host(path));
}

// Lists the firmware boot manager and cuts out the line that starts at "displayorder", up to its
// newline. If no newline follows, find gives npos, and substr then takes the rest of the listing.
// The result is "" when the word is missing.
std::string DisplayOrder() {
    std::string listing = RunAndCapture("bcdedit.exe /enum {fwbootmgr}");
    size_t at = listing.find("displayorder");
    return at == std::string::npos ? "" : listing.substr(at, listing.find("\n", at) - at);
}

// From now on every text the message box shows is kept in window.__boxes, in order.
void RecordMessages(PageDriver& page) {
    // The observer keeps a text only when it differs from the last one kept, so __boxes holds each
    // box once, in the order shown. Calling this again empties __boxes. The observer added by the
    // earlier call still runs, but it sees the same last text and pushes nothing twice.
    page.Value(R"js((function(){
        window.__boxes = [];
        var layer = document.getElementById('MessageLayer');
        var keep = function () {
            // Text of hidden parts too: a box is written before it is shown.
            var text = layer.textContent.replace(/\s+/g, ' ').trim();
            if (text && window.__boxes[window.__boxes.length - 1] !== text)
                window.__boxes.push(text);
        };
        new MutationObserver(keep).observe(layer, {subtree: true, childList: true,
                                                   characterData: true});
        return 0;
    })())js");
}

// Checks whether any kept box contains `text`. The json dump turns the text into a quoted, escaped
// JavaScript string.
bool Shown(PageDriver& page, const std::string& text) {
    return page.Value("window.__boxes.some(function (b) { return b.indexOf(" +
                      nlohmann::json(text).dump() + ") >= 0; })") == "true";
}

// The home page again, without a message.
bool BackHome(PageDriver& page) {
    // The program's state is checked first (page 5 and no message), then the page itself, since
    // the layer is hidden only after the host has redrawn.
    return page.WaitFor([] {
        return t_GuiMainWnd->m_Progress_Info == 5 && g_UpdaterInfo.m_Message_Type == MSG_NONE;
    }) && page.WaitFor([&] { return !page.Visible("#MessageLayer"); });
}

// The next-start tab of the selected drive, as a user opens it.
void OpenNextStartTab(PageDriver& page) {
    ASSERT_TRUE(page.Click(kNextStartTab));
    ASSERT_TRUE(page.WaitFor([&] { return page.Visible("#FwMediaLessUpdate .fwNextStartInfo"); }));
}

// The direct method is the default tab. Opening the next-start tab sets m_iUpdateMethod to 1 and
// hides the direct panel's action.
TEST(BootUpdatePage, TabShowsThePanelOfEachMethod) {
    qzutest::ProgramWindow window;
    window.Run([&](PageDriver& page) {
        ASSERT_TRUE(page.Visible("#DirectUpdateTab.buttonTabsSelected"));
        EXPECT_TRUE(page.Visible("#FwDirectUpdate .fwAction a.flatButtonG"));
        EXPECT_FALSE(page.Visible("#FwMediaLessUpdate .fwNextStartInfo"));
        OpenNextStartTab(page);
        EXPECT_EQ(t_GuiMainWnd->m_iUpdateMethod, 1);
        EXPECT_TRUE(page.Visible("#MediaLessUpdateTab.buttonTabsSelected"));
        EXPECT_FALSE(page.Visible("#FwDirectUpdate .fwAction"));
        EXPECT_EQ(pagetest::TextOf(page, ".fwNextStartInfo"),
                  pagetest::PlainText(page, g_UpdaterInfo.m_culture.m_strNextStartMethodInfo));
        EXPECT_TRUE(page.Visible(kPrepareButton));
        // A redraw keeps the method the user chose, and a drive at the new revision has nothing
        // to prepare.
        ASSERT_TRUE(updatetest::SelectDrive(page, 1, "Qelvari QX500 512GB"));
        // The panel is still open after the redraw that SelectDrive caused. Because drive 1 is
        // already up to date, its prepare button is drawn disabled.
        EXPECT_TRUE(page.Visible("#FwMediaLessUpdate .fwNextStartInfo"));
        EXPECT_TRUE(page.Visible("#FwMediaLessUpdate a.flatButtonDisable"));
        EXPECT_EQ(pagetest::TextOf(page, ".fwNextStartStatus"),
                  pagetest::PlainText(page, g_UpdaterInfo.m_culture.m_strFirmwareUpToDate));
        // Clicking the direct tab again hides the next-start panel, which WaitFor polls for, and
        // the direct action comes back.
        ASSERT_TRUE(page.Click("#DirectUpdateTab"));
        EXPECT_TRUE(
            page.WaitFor([&] { return !page.Visible("#FwMediaLessUpdate .fwNextStartInfo"); }));
        EXPECT_TRUE(page.Visible("#FwDirectUpdate .fwAction"));
    });
}

TEST(BootUpdatePage, PreparedUpdateAsksToRestartAndItsCancelUndoesIt) {
    qzutest::ProgramWindow window;
    // The boot order is read before the program starts, so the baseline is the machine's own
    // order.
    const std::string order = DisplayOrder();
    ASSERT_FALSE(order.empty());
    window.Run([&](PageDriver& page) {
        OpenNextStartTab(page);
        // Recording starts before the click because the "Preparing" box shows only while the
        // preparation runs, and the restart question replaces it.
        RecordMessages(page);
        ASSERT_TRUE(page.Click(kPrepareButton));
        ASSERT_TRUE(page.WaitForText(kRestartQuestion));
        EXPECT_TRUE(Shown(page, kPreparing)) << "the page waits while the preparation runs";
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_RESTART_PREPARED);
        EXPECT_EQ(pagetest::TextOf(page, "#MessageLayer a.flatButtonG"), "Reboot");
        EXPECT_EQ(pagetest::TextOf(page, kCancelButton),
                  pagetest::PlainText(page, g_UpdaterInfo.m_culture.m_strCancel));
        for (const char* file : kPlacedFiles)
            EXPECT_TRUE(Placed(window.machine, file)) << file;
        EXPECT_NE(RunOnce().find("-ICLEAN {"), std::string::npos);
        EXPECT_NE(DisplayOrder(), order) << "the update's entry starts first";
        EXPECT_NE(RunAndCapture("bcdedit.exe /enum all").find("Qelvari ZOD Urizavu"),
                  std::string::npos);

        // Recording is reset here, so a kPleaseWait match can only come from the cancel.
        RecordMessages(page);
        // Press returns at once instead of waiting through Click. The cancel changes
        // m_Message_Type, which is the same field that Click's marker uses.
        ASSERT_TRUE(updatetest::Press(page, kCancelButton));
        ASSERT_TRUE(BackHome(page));
        EXPECT_TRUE(Shown(page, kPleaseWait)) << "the page waits while the cancel runs";
        for (const char* file : kPlacedFiles)
            EXPECT_FALSE(Placed(window.machine, file)) << file;
        EXPECT_EQ(RunOnce(), "");
        EXPECT_EQ(DisplayOrder(), order);
        EXPECT_EQ(RunAndCapture("bcdedit.exe /enum all").find("Qelvari ZOD Urizavu"),
                  std::string::npos);
        EXPECT_TRUE(page.Visible("#FwMediaLessUpdate .fwNextStartInfo"))
            << "the home page, on the same tab";
    });
    // Neither the preparation nor its cancel logged an exit_windows event on the machine.
    EXPECT_TRUE(window.machine.Events("exit_windows").empty()) << "nothing asked to restart";
}

// A disk that arrives while the restart question is up must not start a scan over it. The scan is
// held until Cancel is pressed and then runs once, which makes scansDone 2.
TEST(BootUpdatePage, DiskArrivalKeepsTheRestartQuestionAndRescansAfterIt) {
    qzutest::ProgramWindow window;
    window.Run([&](PageDriver& page) {
        OpenNextStartTab(page);
        ASSERT_TRUE(page.Click(kPrepareButton));
        ASSERT_TRUE(page.WaitForText(kRestartQuestion));
        win::machine::AnnounceDeviceChange(win::machine::DeviceChange::Arrival,
                                           "\\\\?\\IDE#DiskQelvari_QX500_1TB#3");
        // A fixed pause, so that a scan the arrival might have started has had time to show in
        // scansDone.
        win::Sleep(1500);
        EXPECT_EQ(window.scansDone, 1) << "no scan over the question";
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_RESTART_PREPARED);
        EXPECT_NE(pagetest::TextOf(page, "#MessageLayer").find(kRestartQuestion),
                  std::string::npos);
        ASSERT_TRUE(updatetest::Press(page, kCancelButton));
        ASSERT_TRUE(BackHome(page));
        EXPECT_TRUE(page.WaitFor([&] { return window.scansDone == 2; }, 20))
            << "the rescan ran once the question was answered";
    });
}

TEST(BootUpdatePage, RepeatedRequestsStartOneThread) {
    qzutest::ProgramWindow window;
    window.Run([&](PageDriver& page) {
        // Both calls run inside one window-thread task, so the second request comes before the
        // first worker can draw. Only one ProceedUpdateBzImage may appear in the trace.
        OpenNextStartTab(page);
        // Both requests reach the window thread before the first worker can draw: it waits for
        // that thread to show the page.
        std::string prepared = qzutest::Traced([&] {
            page.OnWindowThread([] {
                t_GuiMainWnd->BootTimeUpdate("ffu");
                t_GuiMainWnd->BootTimeUpdate("ffu");
            });
            ASSERT_TRUE(page.WaitForText(kRestartQuestion));
        });
        // Counts the places where `line` appears. The search moves on by one character after each
        // hit, so overlapping hits also count; for example, "aa" is found twice in "aaa".
        auto count = [](const std::string& trace, const std::string& line) {
            size_t n = 0;
            for (size_t at = 0; (at = trace.find(line, at)) != std::string::npos; ++at)
                ++n;
            return n;
        };
        EXPECT_EQ(count(prepared, "ProceedUpdateBzImage("), 1u);

        std::string cancelled = qzutest::Traced([&] {
            page.OnWindowThread([] {
                // The drive at index 0 is the one whose update was prepared above, so its
                // FirmwareUpdate owns the cancel thread.
                FirmwareUpdate& update = g_UpdaterInfo.m_arrDevices[0].m_firmware_update;
                update.CancelReboot();
                // The second cancel finds the first one's thread still running and only logs that.
                // So there is one scan and one DeleteBootEntry.
                update.CancelReboot();
            });
            ASSERT_TRUE(BackHome(page));
            // The thread has ended once its handle says so; the next cancel finds it finished.
            ASSERT_TRUE(page.WaitFor([] {
                // A zero timeout makes this a poll. WAIT_OBJECT_0 means the thread's handle is
                // signalled, which means the thread has ended.
                return win::WaitForSingleObject(
                           g_UpdaterInfo.m_arrDevices[0].m_firmware_update.m_hCancelRebootThread,
                           0) == win::WAIT_OBJECT_0;
            }));
        });
        EXPECT_EQ(count(cancelled, "CancelReboot: The thread is still running"), 1u);
        EXPECT_EQ(count(cancelled, "runGetCapabilityScanThread: THREAD"), 1u);
        EXPECT_EQ(count(cancelled, "DeleteBootEntry() end"), 1u);
        EXPECT_EQ(RunOnce(), "");
        // A later cancel starts again, after closing the finished thread's handle.
        std::string later = qzutest::Traced([&] {
            page.OnWindowThread(
                [] { g_UpdaterInfo.m_arrDevices[0].m_firmware_update.CancelReboot(); });
            ASSERT_TRUE(BackHome(page));
        });
        // With the earlier thread finished, the new cancel logs that and then starts over.
        EXPECT_EQ(count(later, "CancelReboot: The thread has finished"), 1u);
    });
}

// The restart question is drawn directly, with nothing prepared. Cancel must still run
// DeleteBootEntry and return home, and leave the boot order and RunOnce as they were.
TEST(BootUpdatePage, CancelWithoutPreparationStillReturnsHome) {
    qzutest::ProgramWindow window;
    const std::string order = DisplayOrder();
    window.Run([&](PageDriver& page) {
        pagetest::DrawPage(5, MSG_RESTART_PREPARED);
        ASSERT_TRUE(page.WaitForText(kRestartQuestion));
        std::string trace = qzutest::Traced([&] {
            ASSERT_TRUE(updatetest::Press(page, kCancelButton));
            ASSERT_TRUE(BackHome(page));
        });
        EXPECT_NE(trace.find("DeleteBootEntry() end"), std::string::npos);
    });
    EXPECT_EQ(DisplayOrder(), order);
    EXPECT_EQ(RunOnce(), "");
}

TEST(BootUpdatePage, FailedPreparationSaysSo) {
    qzutest::ProgramWindow window;
    // Another Linux installation owns the EFI partition's GRUB menu: nothing may be placed.
    std::filesystem::path foreign = EfiFolder(window.machine) / "EFI" / "Ubuntu" / "grub.cfg";
    std::filesystem::create_directories(foreign.parent_path());
    qzutest::WriteHostFile(foreign.string(), "# menu of another system\n");
    window.Run([&](PageDriver& page) {
        OpenNextStartTab(page);
        ASSERT_TRUE(page.Click(kPrepareButton));
        ASSERT_TRUE(page.WaitForText(
            pagetest::PlainText(page, g_UpdaterInfo.m_culture.m_strBootUpdateNotPrepared)));
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_BOOT_PREPARE_FAILED);
        // A failed preparation offers no reboot link, only a close button that hides the layer.
        EXPECT_FALSE(page.Visible("a[href*='ConfirmReboot']"));
        ASSERT_TRUE(page.Click("#MessageLayer a.flatButtonG"));
        EXPECT_FALSE(page.Visible("#MessageLayer"));
    });
    EXPECT_EQ(RunOnce(), "");
    // The other system's menu is left exactly as it was written.
    EXPECT_EQ(qzutest::ReadHostFile(foreign.string()), "# menu of another system\n");
}

// The panel and the restart question in English, French and Japanese, for a person to look at.
TEST(BootUpdatePage, Screenshots) {
    qzutest::ProgramWindow window;
    window.Run([&](PageDriver& page) {
        OpenNextStartTab(page);
        // English is the starting language, so only French and Japanese go through the language
        // page and then back home.
        for (auto [language, culture] :
             {std::pair{"en", pagetest::kEnglish}, std::pair{"fr", pagetest::kFrench},
              std::pair{"ja", 1041}}) {
            SCOPED_TRACE(language);
            if (std::string(language) != "en") {
                page.Run("external.NavCulture()");
                ASSERT_TRUE(pagetest::ChooseLanguage(page, culture));
                page.Run("external.NavHome()");
            }
            ASSERT_TRUE(
                page.WaitFor([&] { return page.Visible("#FwMediaLessUpdate .fwNextStartInfo"); }));
            EXPECT_TRUE(page.Screenshot(std::string(language) + "-boot-update-panel"));
            EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});
            // Each message is drawn in turn from the test's worker. DrawPage(5) with number 0 then
            // clears the message, so the next language starts on the plain panel.
            pagetest::DrawPage(5, MSG_BOOT_PREPARING);
            EXPECT_TRUE(page.Screenshot(std::string(language) + "-boot-update-preparing"));
            pagetest::DrawPage(5, MSG_RESTART_PREPARED);
            EXPECT_TRUE(page.Screenshot(std::string(language) + "-boot-update-restart"));
            EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});
            pagetest::DrawPage(5, MSG_BOOT_PREPARE_FAILED);
            EXPECT_TRUE(page.Screenshot(std::string(language) + "-boot-update-failed"));
            pagetest::DrawPage(5);
        }
    });
}

} // namespace
