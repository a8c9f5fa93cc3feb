#include "support/ProgramWindow.h"

#include "app/Startup.h"
#include "boot/BootMenu.h"
#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"
#include "update/BootActions.h"
#include "win/browser.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/messages.h"
#include "win/paths.h"
#include "win/window.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qzutest {

namespace {

// A text as a JavaScript string literal.
std::string Quoted(const std::string& text) {
    return nlohmann::json(text).dump();
}

// Every external call is served on the window thread in order: once a marked call behind the
// script's own calls has run, theirs have too. The mark is the layered style that a full
// opacity sets again: it changes nothing the page or the program's state shows (a mark in the
// message number would draw a failure message on any page redrawn meanwhile).
bool Marked(win::HWND window) {
    return (win::GetWindowLongA(window, win::GWL_EXSTYLE) & win::WS_EX_LAYERED) != 0;
}

} // namespace

nlohmann::json EngineDrive(const std::string& model, const std::string& serial,
                           const std::string& revision, int number) {
    return {{"model", model},       {"serial", serial}, {"revision", revision},
            {"sectors", 500118192}, {"number", number}, {"pace_ms", 0}};
}

nlohmann::json DemoMachineProfile() {
    nlohmann::json p = BaseProfile();
    p["drives"] =
        nlohmann::json::array({EngineDrive("Qelvari QX500 256GB", "QX5A19000123", "R0100000", 0),
                               EngineDrive("Qelvari QX500 512GB", "QX5B19000456", "R0200000", 1),
                               EngineDrive("Qelvari QX300 128GB", "QX3C18000789", "R0100000", 2),
                               EngineDrive("Fabrikam FX1 1TB", "FB00000042", "FX1.04", 3)});
    p["drives"][2]["password_enabled"] = true;
    p["drives"][3]["supported"] = false;
    p["drives"][3]["security"] = false;
    return p;
}

ReleaseFiles DemoRelease() {
    std::string folder = QZU_DEMO_DIR;
    // The image the demo release carries: the payload with its header, as the build packs it.
    return {ReadHostFile(folder + "/qelupdater.PRO"), ReadHostFile(folder + "/QelUpdater.cfg"),
            ReadHostFile(QZU_BINARY_DIR "/demo/R0200000.flu")};
}

PageDriver::PageDriver(ProgramWindow& window, WindowThreadHelper& helper)
    : m_window(window), m_helper(helper) {}

std::string PageDriver::Value(const std::string& script) {
    std::string value;
    m_helper.Run([&] { value = PageValue(t_GuiMainWnd->m_hWndHost, script); });
    return value;
}

std::string PageDriver::Text(const std::string& selector) {
    nlohmann::json text = nlohmann::json::parse(
        Value("(function(e){return e ? e.innerText.trim() : '';})(document.querySelector(" +
              Quoted(selector) + "))"),
        nullptr, false);
    return text.is_string() ? text.get<std::string>() : "";
}

bool PageDriver::Visible(const std::string& selector) {
    return Value("(function(e){return !!e && e.getClientRects().length > 0 && "
                 "getComputedStyle(e).visibility == 'visible';})(document.querySelector(" +
                 Quoted(selector) + "))") == "true";
}

void PageDriver::Run(const std::string& script) {
    win::HWND window = t_GuiMainWnd->m_hWnd;
    m_helper.Run([window] {
        win::SetWindowLongA(window, win::GWL_EXSTYLE,
                            win::GetWindowLongA(window, win::GWL_EXSTYLE) &
                                ~static_cast<win::LONG>(win::WS_EX_LAYERED));
    });
    Value(script + "; external.SetOpacity(100); 0");
    EXPECT_TRUE(WaitFor([window] { return Marked(window); }, 10)) << script;
}

bool PageDriver::Click(const std::string& selector) {
    if (Value("!!document.querySelector(" + Quoted(selector) + ")") != "true")
        return false;
    Run("document.querySelector(" + Quoted(selector) + ").click()");
    return true;
}

bool PageDriver::WaitFor(const std::function<bool()>& check, int seconds) {
    return m_helper.WaitFor(check, seconds);
}

bool PageDriver::WaitForText(const std::string& text, int seconds) {
    return WaitFor(
        [&] {
            return PageValue(t_GuiMainWnd->m_hWndHost, "document.body.innerText.indexOf(" +
                                                           Quoted(text) + ") >= 0") == "true";
        },
        seconds);
}

void PageDriver::OnWindowThread(const std::function<void()>& fn) {
    m_helper.Run(fn);
}

bool PageDriver::Screenshot(const std::string& name) {
    std::string folder = QZU_BINARY_DIR "/screenshots";
    std::filesystem::create_directories(folder);
    // Two frames, so what the last change drew is on the picture. The page's answer to a script
    // is never a promise it keeps, so the frames leave a mark that is asked for.
    Value("window.qzuFramesDrawn = false; requestAnimationFrame(() => requestAnimationFrame(() => "
          "{ window.qzuFramesDrawn = true; })); 0");
    EXPECT_TRUE(WaitFor(
        [] { return PageValue(t_GuiMainWnd->m_hWndHost, "window.qzuFramesDrawn") == "true"; }, 10))
        << name;
    bool saved = false;
    m_helper.Run([&] {
        saved = win::SaveBrowserSnapshot(t_GuiMainWnd->m_hWndHost,
                                         win::FromHostPath(folder + "/" + name + ".png")) != 0;
    });
    return saved;
}

ProgramWindow::ProgramWindow(const nlohmann::json& profile, const ReleaseFiles& release)
    : machine(profile) {
    UpdaterInfo& info = g_UpdaterInfo;
    info.launch_type = LAUNCH_NORMAL;
    info.m_bIsMainWinOpen = 0;
    info.m_Message_Type = MSG_NONE;
    info.m_iDeviceSelected = 0;
    info.m_updateCheck.mThreadRunning = 0; // an earlier test may have marked a check as running
    info.m_wCultureId = 0; // every start is in English, whatever an earlier test chose
    info.m_strMainUrl = "https://www.qelvari.example/";
    info.m_strSystemRoot = "C:\\";
    info.m_strTmpPath = kWorkFolder;
    // The language packs lie beside the program.
    info.m_strExeFolder = win::FromHostPath(QZU_PROGRAM_DIR) + "\\";
    info.m_strInstallPath = info.m_strExeFolder;
    info.m_sysInfo.CollectSystemInfo();
    LoadBootMenuTemplates();
    info.m_culture.BuildCultureTable();
    info.m_culture.LoadCultureLabels();
    info.m_culture.LoadCultureTexts();

    win::SECURITY_ATTRIBUTES ownerOnly; // as the program makes its work folder
    ownerOnly.ownerOnly = true;
    win::CreateDirectoryA("C:\\Temp", nullptr);
    win::CreateDirectoryA(kWorkFolder, &ownerOnly);
    std::string work = win::ToHostPath(kWorkFolder);
    WriteHostFile(work + "/qelupdater.PRO", release.profile);
    WriteHostFile(work + "/QelUpdater.cfg", release.options);
    WriteHostFile(work + "/update.flu", release.image);
    WriteHostFile(work + "/engine.dll", ReadHostFile(QZU_BINARY_DIR "/engine/engine.dll"));
    EXPECT_TRUE(info.m_engine.LoadEngine(std::string(kWorkFolder) + "engine.dll"));

    CGuiDriver* gui = CGuiDriver::CreateObject("main.html");
    gui->m_builders = DefaultPageBuilders();
    gui->m_builders.loadTemplates(); // an earlier test may have left other pages' templates
    gui->m_Progress_Info = 0;
    gui->m_iUpdateMethod = 0;
    ConnectScanToWindow(gui);
    ConnectCheckToWindow(gui);
    ConnectUpdateToWindow(gui);
    Engine& engine = info.m_engine;
    engine.m_onScanDone = [this, shown = engine.m_onScanDone] {
        shown();
        ++scansDone;
    };
}

ProgramWindow::~ProgramWindow() {
    UpdaterInfo& info = g_UpdaterInfo;
    // A rescan the test's last step started may still be ending (with the window gone): its
    // thread reads the callbacks and the engine.
    if (info.m_engine.mScanThread)
        win::WaitForSingleObject(info.m_engine.mScanThread, win::INFINITE);
    info.m_engine.m_onScanStarted = nullptr;
    info.m_engine.m_onScanDone = nullptr;
    info.m_updateCheck.m_onShowResult = nullptr;
    info.m_engine.ReleaseEngine();
    info.m_culture.ReleaseLanguage();
    info.m_bIsMainWinOpen = 0;
}

int ProgramWindow::Run(const std::function<void(PageDriver&)>& test) {
    WindowThreadHelper helper;
    PageDriver page(*this, helper);
    CGuiDriver* gui = t_GuiMainWnd;
    return RunModalWithWorker(
        helper, [&] { return gui->DoModal(nullptr); },
        [&] {
            // The home page, drawn once the first scan is through.
            bool home = helper.WaitFor([&] {
                return gui->m_hWndHost && scansDone > 0 && gui->m_Progress_Info == 5 &&
                       PageValue(gui->m_hWndHost, "document.readyState") == "\"complete\"";
            });
            EXPECT_TRUE(home) << "the home page shows (a display is needed: xvfb-run)";
            if (home)
                test(page);
            // A boot action still running draws on this window; the process must not end under it.
            EXPECT_TRUE(helper.WaitFor([] { return !BootActionRunning(); }))
                << "a boot action outlived the test";
            // A test that ended the window itself (as a power-off does) leaves no loop to end,
            // and a quit left queued would end the next window at once.
            if (gui->m_hWnd)
                gui->Quit(0);
        });
}

} // namespace qzutest
