// window.external of the program's window: the method table, the argument rules, the methods
// that place, shade and open things, and the window they act on.
#include "GuiFixture.h"
#include "win/browser.h"
#include "win/dialogs.h"
#include "win/window.h"

#include <nlohmann/json.hpp>

namespace {

using guitest::GuiWindow;

// The table's position fixes each dispatch id: the name at position i gets 100000 + i. The 30
// names therefore take ids 100000 to 100029, and moving one name shifts every id after it.
TEST_F(GuiWindow, ScriptMethodsKeepTheirOrderAndIds) {
    const char* order[] = {"Show",
                           "Close",
                           "SetTitle",
                           "MinimizeWindow",
                           "SetOpacity",
                           "ConfirmReboot",
                           "CancelReboot",
                           "SystemShutdown",
                           "HideAllLayers",
                           "RefreshDevices",
                           "DeviceSelected",
                           "SelectCulture",
                           "SelectCultureClose",
                           "CheckForFirmwareUpdates",
                           "NavHome",
                           "NavFirmwareUpdate",
                           "NavFirmwareDownload",
                           "NavAbout",
                           "NavHelp",
                           "NavForums",
                           "NavCulture",
                           "ReadEULA",
                           "Processing",
                           "ShowEula",
                           "DownloadFirmwareConfirm",
                           "DownloadFirmwareCancel",
                           "SelectFwUpdateMethod",
                           "CloseMessageBox",
                           "OpenURL",
                           "PrepareBootUpdate"};
    std::vector<std::string> names(std::begin(order), std::end(order));
    EXPECT_EQ(gui->ExternalMethodNames(), names);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        win::DISPID id = 0;
        EXPECT_EQ(gui->GetIDsOfNames(names[i], &id), win::S_OK);
        EXPECT_EQ(id, 100000 + static_cast<win::DISPID>(i));
    }
    win::DISPID id = 0;
    // Lookup matches names exactly, so "show" misses "Show", and "" matches nothing; each miss
    // also sets the id to DISPID_UNKNOWN.
    for (const char* unknown : {"show", "Quit", ""}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(gui->GetIDsOfNames(unknown, &id), win::DISP_E_UNKNOWNNAME);
        EXPECT_EQ(id, win::DISPID_UNKNOWN);
    }
    win::DISPPARAMS none;
    // -1, 0 and 99999 lie below the range, and 100030 is one past the last id, so each of them
    // gets E_NOTIMPL.
    for (win::DISPID stray : {-1, 0, 99999, 100030}) {
        SCOPED_TRACE(stray);
        EXPECT_EQ(gui->Invoke(stray, &none, nullptr), win::E_NOTIMPL);
    }
    // 100027 is position 27, CloseMessageBox; invoking it by id with no arguments resets the
    // message type, which shows the id reaches the method directly.
    g_UpdaterInfo.m_Message_Type = MSG_OLD_REVISION;
    EXPECT_EQ(gui->Invoke(100027, &none, nullptr), win::S_OK);
    EXPECT_EQ(g_UpdaterInfo.m_Message_Type, MSG_NONE) << "CloseMessageBox ran";
}

// Opened checks only the first shellexecute event for exactly this address, where a result above
// 32 means the shell accepted it. An address that was never passed gives false, so a case that
// expects a refusal still fails when nothing was attempted.
bool Opened(const qzutest::TestMachine& machine, const std::string& address, bool accepted) {
    for (auto& e : machine.Events())
        if (e["kind"] == "shellexecute" && e["file"] == address)
            return (e["result"].get<int>() > 32) == accepted;
    return false;
}

TEST_F(GuiWindow, ScriptMethodsFollowTheArgumentRules) {
    // The alpha byte shows the opacity rules: SetOpacity(50) gives 127, that is 255 * 50 / 100
    // truncated. A call with no arguments or with two sets 255, 250 gives 255, and the string '-3'
    // gives 0.
    auto alpha = [&] {
        win::BYTE a = 0;
        win::GetLayeredWindowAttributes(gui->m_hWnd, nullptr, &a, nullptr);
        return static_cast<int>(a);
    };
    // The download cases set m_iDeviceSelected to 0 first, so their methods write into this record
    // of the first device.
    auto& device = g_UpdaterInfo.m_arrDevices[0].m_firmware_update;
    // The handle is saved before RefreshDevices runs, so the last case can show that no new scan
    // thread was started.
    win::HANDLE scanBefore = nullptr;
    // The cases run in order on one window and share its state, so a case's before step sets only
    // what the earlier cases would leave wrong. Together they show the argument rules: a wrong
    // argument count changes nothing, string arguments are read as numbers ('' reads as -1), and
    // the navigation methods do nothing while page 14 is up.
    struct Case {
        const char* script;
        std::function<void()> before;
        std::function<bool()> holds;
    } cases[] = {
        {"external.SetOpacity(50)", [] {}, [&] { return alpha() == 127; }},
        {"external.SetOpacity()", [] {}, [&] { return alpha() == 255; }},
        {"external.SetOpacity(40, 2)", [] {}, [&] { return alpha() == 255; }},
        {"external.SetOpacity(250)", [] {}, [&] { return alpha() == 255; }},
        {"external.SetOpacity('-3')", [] {}, [&] { return alpha() == 0; }},
        {"external.DeviceSelected()", [] { g_UpdaterInfo.m_iDeviceSelected = 7; },
         [] { return g_UpdaterInfo.m_iDeviceSelected == 7; }},
        {"external.DeviceSelected(1, 2)", [] { g_UpdaterInfo.m_iDeviceSelected = 7; },
         [] { return g_UpdaterInfo.m_iDeviceSelected == 7; }},
        {"external.DeviceSelected(1)", [] { g_UpdaterInfo.m_iDeviceSelected = 7; },
         [&] { return g_UpdaterInfo.m_iDeviceSelected == -1 && gui->m_Progress_Info == 5; }},
        {"external.SelectFwUpdateMethod(3)", [] {}, [&] { return gui->m_iUpdateMethod == 3; }},
        {"external.SelectFwUpdateMethod()", [&] { gui->m_iUpdateMethod = 4; },
         [&] { return gui->m_iUpdateMethod == 4; }},
        {"external.NavAbout()", [&] { gui->m_Progress_Info = 14; },
         [&] { return gui->m_Progress_Info == 14; }},
        {"external.NavCulture()", [&] { gui->m_Progress_Info = 14; },
         [&] { return gui->m_Progress_Info == 14; }},
        {"external.NavAbout()", [&] { gui->m_Progress_Info = 5; },
         [&] { return gui->m_Progress_Info == 3; }},
        {"external.NavFirmwareDownload('3')", [] { g_UpdaterInfo.m_iDeviceSelected = 0; },
         [&] { return device.m_iDownloadMethod == 3 && gui->m_Progress_Info == 9; }},
        {"external.NavFirmwareDownload()", [] {}, [&] { return device.m_iDownloadMethod == 7; }},
        {"external.NavFirmwareDownload(4, '')", [] {},
         [&] { return device.m_iDownloadMethod == 4 && device.m_iDownloadParam == -1; }},
        {"external.NavFirmwareDownload(5, '12')", [] {},
         [&] { return device.m_iDownloadMethod == 5 && device.m_iDownloadParam == 12; }},
        {"external.DownloadFirmwareCancel()", [&] { device.m_bCancel = 0; },
         [&] { return device.m_bCancel == 1; }},
        {"external.OpenURL('file:///etc/passwd')", [] {},
         [&] { return Opened(machine, "file:///etc/passwd", false); }},
        {"external.OpenURL('https://www.qelvari.example/x y')", [] {},
         [&] { return Opened(machine, "https://www.qelvari.example/x y", false); }},
        {"external.OpenURL('https://www.qelvari.example/page')", [] {},
         [&] { return Opened(machine, "https://www.qelvari.example/page", true); }},
        {"external.NavHelp()", [] {},
         [&] {
             return Opened(machine,
                           "https://www.qelvari.example/QelvariZODUrizavu/support/english.html",
                           true);
         }},
        {"external.ReadEULA()", [] {},
         [&] {
             return Opened(machine, "https://www.qelvari.example/EULA/english_Qelvari_EULA.html",
                           true);
         }},
        {"external.Processing()", [] {},
         [&] {
             // The caption is read from the last event, so this holds only if the message box was
             // the latest thing recorded.
             auto texts = machine.MessageBoxTexts();
             return !texts.empty() && texts.back() == g_UpdaterInfo.m_culture.m_strCannotGoHome &&
                    machine.Events().back()["caption"] == "ZOD Urizavu";
         }},
        {"external.RefreshDevices()",
         [&] {
             // With an update check marked as running, RefreshDevices must show the
             // already-running text and leave the scan thread as it was.
             g_UpdaterInfo.m_updateCheck.mThreadRunning = 1;
             scanBefore = g_UpdaterInfo.m_engine.mScanThread;
         },
         [&] {
             auto texts = machine.MessageBoxTexts();
             return !texts.empty() && texts.back() == g_UpdaterInfo.m_culture.m_strAlreadyRunning &&
                    g_UpdaterInfo.m_engine.mScanThread == scanBefore;
         }},
    };
    // Each before step and each check runs through helper.Run, so the window's state is read and
    // written on the window thread. Quit(0) ends the window's loop once every case is done.
    RunWindow([&](qzutest::WindowThreadHelper& helper) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script);
            helper.Run(c.before);
            External(helper, c.script);
            bool holds = false;
            helper.Run([&] { holds = c.holds(); });
            EXPECT_TRUE(holds);
        }
        gui->Quit(0);
    });
}

// Show takes x, y, width and height, optionally after 'mouse'. With too few arguments nothing
// moves, and with only a width and a height the window is centred.
TEST_F(GuiWindow, ShowPlacesTheWindowAndTheBrowserFillsIt) {
    struct Case {
        const char* script;
        int x, y; // relative to the desktop's origin, or to the pointer
        bool fromPointer;
        int width, height;
    } cases[] = {
        {"external.Show(320, 240, 400, 300)", 320, 240, false, 400, 300},
        {"external.Show('mouse', 5, 6, 300, 200)", 5, 6, true, 300, 200},
        {"external.Show(1)", 5, 6, true, 300, 200}, // too few: nothing moves
        {"external.Show(1, 2, 700, 500)", 1, 2, false, 700, 500},
        {"external.Show(800, 600)", 0, 0, false, 800, 600}, // centred, below
    };
    RunWindow([&](qzutest::WindowThreadHelper& helper) {
        // The desktop and the pointer are read once, so the 'mouse' cases assume the pointer stays
        // still while they run.
        win::RECT desktop;
        win::GetWindowRect(win::GetDesktopWindow(), &desktop);
        win::POINT pointer;
        win::GetCursorPos(&pointer);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script);
            External(helper, c.script);
            win::RECT r;
            ASSERT_TRUE(win::GetWindowRect(gui->m_hWnd, &r));
            // For Show(320, 240, 400, 300) the expected left edge is desktop.left + 320; for
            // Show('mouse', 5, 6, ...) it is pointer.x + 5.
            int x = c.fromPointer ? pointer.x + c.x : desktop.left + c.x;
            int y = c.fromPointer ? pointer.y + c.y : desktop.top + c.y;
            // Only the two-argument case is 800 wide, and it is centred: on a 1920 x 1080 desktop
            // that gives (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
            if (c.width == 800) {
                x = (desktop.left + desktop.right - 800) / 2;
                y = (desktop.top + desktop.bottom - 600) / 2;
            }
            EXPECT_EQ(r.left, x);
            EXPECT_EQ(r.top, y);
            EXPECT_EQ(r.right - r.left, c.width);
            EXPECT_EQ(r.bottom - r.top, c.height);
            // The browser may lag behind the frame, so the page's size is polled and compared as a
            // JSON string such as "400x300" in quotes.
            EXPECT_TRUE(helper.WaitFor([&] {
                return qzutest::PageValue(gui->m_hWndHost, "innerWidth + 'x' + innerHeight") ==
                       nlohmann::json(std::to_string(c.width) + "x" + std::to_string(c.height))
                           .dump();
            })) << "the page fills the window";
        }
        // Host maps the program's path to a path on this machine, so the snapshot file can be
        // checked after it is saved.
        std::string png = machine.Host("C:\\window.png");
        helper.Run(
            [&] { EXPECT_TRUE(win::SaveBrowserSnapshot(gui->m_hWndHost, "C:\\window.png")); });
        EXPECT_TRUE(qzutest::HostExists(png));
        gui->Quit(0);
    });
}

TEST_F(GuiWindow, WindowHasItsTitleIconAndStyleAndObeysTheProgram) {
    RunWindow([&](qzutest::WindowThreadHelper& helper) {
        win::HWND hwnd = gui->m_hWnd;
        EXPECT_EQ(win::GetWindowTextA(hwnd), "Qelvari ZOD Urizavu - " QZU_PRODUCT_VERSION);
        EXPECT_NE(win::GetWindowIcon(hwnd, win::ICON_SMALL), nullptr) << "icon 102";
        // The style must equal exactly these three flags, so any extra flag also fails the check.
        EXPECT_EQ(static_cast<win::DWORD>(win::GetWindowLongA(hwnd, win::GWL_STYLE)),
                  win::WS_CAPTION | win::WS_SYSMENU | win::WS_MINIMIZEBOX)
            << "no maximise box, no sizing border";
        EXPECT_TRUE(win::IsWindowVisible(hwnd)) << "shown by the page's Show";
        // Minimising comes through the page, while restoring and hiding are called directly on the
        // program's side.
        External(helper, "external.MinimizeWindow()");
        EXPECT_TRUE(win::IsIconic(hwnd));
        gui->RestoreWindow();
        EXPECT_FALSE(win::IsIconic(hwnd));
        gui->HideWindow();
        EXPECT_FALSE(win::IsWindowVisible(hwnd));
        // The trailing "; 0" gives the script a value to return. Close ends the loop, and the
        // cleared handle is checked after RunWindow returns.
        Value(helper, "external.Close(); 0");
    });
    EXPECT_EQ(gui->m_hWnd.load(), nullptr) << "the page's Close ended the loop";
}

} // namespace
