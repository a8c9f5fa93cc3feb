// The layer manager: pages rebuilt and written whole, progress bars, drive selection, the close
// rules of the window and disks arriving.
#include "GuiFixture.h"
#include "engine/Inventory.h"
#include "ui/Utf16.h"
#include "win/device_notify.h"
#include "win/handles.h"
#include "win/machine/device_events.h"
#include "win/paths.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

using guitest::GuiWindow;

// Returns a script expression, not a value. Values read back come as JSON text, so a string result
// is compared with its quotes, e.g. "\"visible\"".
std::string Visibility(const std::string& id) {
    return "getComputedStyle(document.getElementById('" + id + "')).visibility";
}

TEST_F(GuiWindow, ShowMainWinRebuildsThePageAndWritesEveryLayer) {
    struct Case {
        const char* name;
        int page;
        int launchType;
        int message;
        // Text the page's own layer must hold, as written by the fixture's builders, e.g. "about
        // 3" for page 3.
        const char* contents; ///< text of the page's own layer, "" when none is built
        LayerId layer;
        // Whether the menu and drive list stay shown. The clean-up launch case expects both
        // collapsed.
        bool listAndMenu;
        bool messageShown;
    } cases[] = {
        {"about", 3, LAUNCH_NORMAL, 0, "about 3", LAYER_CONTENTS, true, false},
        {"language", 4, LAUNCH_NORMAL, 0, "culture 4", LAYER_CULTURE, true, false},
        {"licence", 17, LAUNCH_NORMAL, 0, "eula 17", LAYER_EULA, true, false},
        {"update page", 5, LAUNCH_NORMAL, 0, "update 5", LAYER_CONTENTS, true, false},
        {"download running", 14, LAUNCH_NORMAL, 0, "download 14", LAYER_CONTENTS, true, false},
        {"message alone", 1, LAUNCH_NORMAL, 0, "", LAYER_CONTENTS, true, true},
        {"message on a page", 3, LAUNCH_NORMAL, 12, "about 3", LAYER_CONTENTS, true, true},
        {"clean-up start", 3, LAUNCH_CLEANUP, 0, "about 3", LAYER_CONTENTS, false, false},
    };
    // RunWindow runs the lambda as a worker beside the window's loop and returns the loop's exit
    // code.
    int result = RunWindow([&](qzutest::WindowThreadHelper& helper) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            g_UpdaterInfo.launch_type = c.launchType;
            g_UpdaterInfo.m_Message_Type = c.message;
            // Empties the page's log of calls so each case sees only its own. The trailing 0 gives
            // the script a plain value to return.
            Value(helper, "calls = []; 0");
            gui->ShowMainWin(c.page); // from this worker; returns once the page shows it
            EXPECT_EQ(gui->m_Progress_Info, c.page);
            // An empty contents text means no page layer is built, so that layer is not checked.
            if (*c.contents) {
                EXPECT_EQ(Value(helper, "document.getElementById('" +
                                            std::string(kLayerNames[c.layer]) + "').textContent"),
                          nlohmann::json(c.contents).dump());
                EXPECT_EQ(Value(helper, Visibility(kLayerNames[c.layer])), "\"visible\"");
            }
            EXPECT_EQ(Value(helper, Visibility("MenuLayer")),
                      c.listAndMenu ? "\"visible\"" : "\"collapse\"");
            EXPECT_EQ(Value(helper, Visibility("DevicesLayer")),
                      c.listAndMenu ? "\"visible\"" : "\"collapse\"");
            EXPECT_EQ(Value(helper, Visibility("MessageLayer")),
                      c.messageShown ? "\"visible\"" : "\"collapse\"");
            EXPECT_EQ(Value(helper, Visibility("HeaderLayer")), "\"visible\"");
            // Every rewritten layer is shown or hidden, the drive panel's back never.
            EXPECT_EQ(Value(helper, "calls.filter(function (c) { return c[0] == 'toggleBox'; })"
                                    ".map(function (c) { return c[1]; }).join()"),
                      "\"ButtonsLayer,MessageLayer,DevicesLayer,CultureLayer,EulaLayer,"
                      "FooterLayer,HeaderLayer,MenuLayer,HomeLayer,ContentsLayer,"
                      "RebootMessageLayer\"");
            // Only the update page (5) switches to the first update tab and sets the target
            // drives' scroll.
            bool updatePage = c.page == 5;
            EXPECT_EQ(Value(helper, "calls.some(function (c) {"
                                    " return c[0] == 'SwitchFwUpdateTab' && c[1] == '0'; })"),
                      updatePage ? "true" : "false");
            EXPECT_EQ(Value(helper, "calls.some(function (c) {"
                                    " return c[0] == 'SetTargetDrivesScroll'; })"),
                      updatePage ? "true" : "false")
                << "no drive can be updated";
        }
        gui->Quit(0);
    });
    EXPECT_EQ(result, 0) << "a quit ends the loop with its exit code";
}

TEST_F(GuiWindow, ProgressReachesThePageBeforeTheWorkerGoesOn) {
    struct Case {
        int percent;
        int code;
        const char* prefix;
        const char* visibility;
        const char* width;
    } cases[] = {
        {37, 300, "FwDownload", "visible", "37%"},    {100, 301, "FwDownload", "visible", "100%"},
        {101, 302, "FwDownload", "collapse", "100%"}, // hidden: the bar keeps its last width
        {55, 1000, "SecureErase", "visible", "55%"},  {20, 1599, "SanitizeUSB", "visible", "20%"},
    };
    RunWindow([&](qzutest::WindowThreadHelper& helper) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.percent) + " " + c.prefix);
            // Progress is checked straight after the call with no waiting, so ReportProgress must
            // have updated the page before returning. Codes 300–302 drive the FwDownload bar, 1000
            // SecureErase and 1599 SanitizeUSB. At 101 the bar is hidden and keeps 100% width,
            // while the percent text still reads "101%".
            gui->ReportProgress(c.percent, c.code);
            std::string prefix = c.prefix;
            EXPECT_EQ(Value(helper, "document.getElementById('" + prefix +
                                        "ProgressLayer').style.visibility"),
                      nlohmann::json(c.visibility).dump());
            EXPECT_EQ(Value(helper,
                            "document.getElementById('" + prefix + "SoFar').getAttribute('width')"),
                      nlohmann::json(c.width).dump());
            EXPECT_EQ(Value(helper, "document.getElementById('" + prefix + "Percent').textContent"),
                      nlohmann::json(std::to_string(c.percent) + "%").dump());
        }
        gui->Quit(0);
    });
}

TEST_F(GuiWindow, SelectDeviceTakesADriveOfTheListAndFixesThePage) {
    struct Case {
        const char* name;
        int supported[3];
        // May point at a drive that is not supported or lies past the three drives. The expected
        // selection then falls back to the first supported one, or to -1 when none is supported.
        int index;
        int pageBefore;
        // The m_bIsNew value written to every drive. On check page 7, -1 sends the page to 5 and 0
        // keeps it at 7.
        int isNew;
        int selected;
        int pageAfter;
    } cases[] = {
        {"listed drive", {0, 1, 1}, 2, 3, -1, 2, 3},
        {"unlisted drive gives the first listed", {0, 1, 1}, 0, 3, -1, 1, 3},
        {"index past the drives", {0, 1, 1}, 9, 3, -1, 1, 3},
        {"no listed drive", {0, 0, 0}, 1, 3, -1, -1, 5},
        {"check page, drive not checked", {1, 1, 1}, 1, 7, -1, 1, 5},
        {"check page, drive checked", {1, 1, 1}, 1, 7, 0, 1, 7},
        {"download states", {1, 1, 1}, 1, 12, 0, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inventory is written under its lock, and the block's end releases the lock
            // before SelectDevice runs.
            auto lock = LockInventory();
            g_UpdaterInfo.m_iTotalDevices = 3;
            for (int i = 0; i < 3; ++i) {
                g_UpdaterInfo.m_arrDevices[i].m_rec.supported = c.supported[i];
                g_UpdaterInfo.m_arrDevices[i].m_firmware_update.m_bIsNew = c.isNew;
            }
        }
        g_UpdaterInfo.m_Message_Type = MSG_OLD_REVISION;
        gui->m_Progress_Info = c.pageBefore;
        gui->SelectDevice(c.index, 0);
        EXPECT_EQ(g_UpdaterInfo.m_iDeviceSelected, c.selected);
        EXPECT_EQ(gui->m_Progress_Info, c.pageAfter);
        // The pending message is cleared in every case, whatever drive or page results.
        EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_NONE);
    }
    auto lock = LockInventory();
    // Leaves the inventory empty so later tests start with no drives.
    g_UpdaterInfo.m_iTotalDevices = 0;
}

TEST_F(GuiWindow, APostedCloseIsRefusedWhileADownloadRuns) {
    int result = RunWindow([&](qzutest::WindowThreadHelper& helper) {
        win::HWND hwnd = gui->m_hWnd;
        gui->m_Progress_Info = 14;
        // wParam -1 marks a posted close. At page 14 it is refused and the window stays alive and
        // keeps taking progress.
        EXPECT_TRUE(win::PostMessageA(hwnd, win::WM_CLOSE, static_cast<win::WPARAM>(-1), 0));
        helper.FlushPosted();
        EXPECT_TRUE(win::IsWindow(hwnd)) << "the loop took the close and went on";
        gui->ReportProgress(5, 300);
        EXPECT_EQ(Value(helper, "document.getElementById('FwDownloadPercent').textContent"),
                  "\"5%\"");
        gui->m_Progress_Info = 15;
        // Once the page is 15 the same close is accepted. The loop then ends with -1 and m_hWnd is
        // cleared.
        win::PostMessageA(hwnd, win::WM_CLOSE, static_cast<win::WPARAM>(-1), 0);
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(gui->m_hWnd.load(), nullptr);
}

TEST_F(GuiWindow, TheWindowManagersCloseLeavesTheSnapshotInDebugMode) {
    std::string work = "C:\\Temp\\QelvariZODUrizavu\\";
    // Writing a file in the work folder makes sure the folder exists for the snapshot.
    qzutest::WriteHostFile(machine.Host(work + "keep"), "");
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug mode" : "normal");
        SetDebugMode(debug);
        g_UpdaterInfo.m_strTmpPath = work;
        // The snapshot holds non-ASCII bytes, so the check covers its conversion to UTF-16.
        gui->m_builders.debugSnapshot = [] { return std::string("<html>\xC3\xA9</html>"); };
        std::string page = gui->m_builders.debugSnapshot();
        std::string snapshot = machine.Host(work + "main.html");
        // An earlier snapshot is removed so that normal mode can be checked for writing none.
        std::remove(snapshot.c_str());
        int result = RunWindow([&](qzutest::WindowThreadHelper&) {
            // As the window manager's close button does: sent, not posted.
            win::SendMessageA(gui->m_hWnd, win::WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(result, -1);
        std::string utf16le; // no byte-order mark
        // Builds the expected file bytes: each UTF-16 unit as low byte, then high byte.
        for (char16_t ch : Utf16FromUtf8(page)) {
            utf16le += static_cast<char>(ch & 0xFF);
            utf16le += static_cast<char>(ch >> 8);
        }
        if (debug)
            EXPECT_EQ(qzutest::ReadHostFile(snapshot), utf16le);
        else
            EXPECT_FALSE(qzutest::HostExists(snapshot));
    }
}

TEST_F(GuiWindow, ArrivingOrLeavingIdeDisksAskForARescan) {
    SetDebugMode(true);
    testing::internal::CaptureStderr();
    RunWindow([&](qzutest::WindowThreadHelper& helper) {
        // A USB arrival, an IDE removal and an IDE arrival. The log below must show each, but only
        // one rescan.
        win::machine::AnnounceDeviceChange(win::machine::DeviceChange::Arrival,
                                           "\\\\?\\USBSTOR#Disk&Ven_Stick#1");
        win::machine::AnnounceDeviceChange(win::machine::DeviceChange::Removal,
                                           "\\\\?\\ide#lower case");
        win::machine::AnnounceDeviceChange(win::machine::DeviceChange::Arrival,
                                           "\\\\?\\IDE#DiskQelvari#2");
        // The scan's handle belongs to the window thread, which starts it.
        helper.WaitFor([] { return g_UpdaterInfo.m_engine.mScanThread != nullptr; }, 10);
        gui->Quit(0);
    });
    win::HANDLE scan = g_UpdaterInfo.m_engine.mScanThread;
    ASSERT_NE(scan, nullptr) << "the IDE disk started a scan";
    // Waits up to 20000 ms for the scan thread to finish before reading the log.
    EXPECT_EQ(win::WaitForSingleObject(scan, 20000), win::WAIT_OBJECT_0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("add device : \\\\?\\USBSTOR#Disk&Ven_Stick#1"), std::string::npos);
    EXPECT_NE(log.find("remove device : \\\\?\\ide#lower case"), std::string::npos);
    EXPECT_NE(log.find("add device : \\\\?\\IDE#DiskQelvari#2"), std::string::npos);
    size_t first = log.find("RescanDevice(0)");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("RescanDevice(0)", first + 1), std::string::npos) << "only the IDE disk";
    // The IDE disk's arrival is logged before the rescan it triggers.
    EXPECT_LT(log.find("add device : \\\\?\\IDE"), first);
}

} // namespace
