#pragma once
// The program's window on the small test page: DoModal runs on the test's main thread (the
// window thread) while the test drives it from a worker, as the program's workers do.
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "support/WindowTestSupport.h"
#include "ui/CGuiDriver.h"
#include "util/DebugTrace.h"
#include "win/messages.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace guitest {

// Builders that say which of them ran: contents name the builder and the page number.
inline void Fill(LayerTable& layers, LayerId id, const std::string& what) {
    layers[id].content = "<span class='built'>" + what + " " +
                         std::to_string(t_GuiMainWnd->m_Progress_Info.load()) + "</span>";
    layers[id].visible = 1;
}

inline PageBuilders MarkingBuilders() {
    PageBuilders b;
    b.firmwareUpdate = [](LayerTable& l) { Fill(l, LAYER_CONTENTS, "update"); };
    b.firmwareDownload = [](LayerTable& l, int first) {
        Fill(l, LAYER_CONTENTS, first ? "download-first" : "download");
    };
    b.about = [](LayerTable& l) { Fill(l, LAYER_CONTENTS, "about"); };
    b.culture = [](LayerTable& l) { Fill(l, LAYER_CULTURE, "culture"); };
    b.eula = [](LayerTable& l) { Fill(l, LAYER_EULA, "eula"); };
    b.header = [](LayerTable& l) { Fill(l, LAYER_HEADER, "header"); };
    b.footer = [](LayerTable& l) { Fill(l, LAYER_FOOTER, "footer"); };
    b.devices = [](LayerTable& l) { Fill(l, LAYER_DEVICES, "devices"); };
    b.menu = [](LayerTable& l) { Fill(l, LAYER_MENU, "menu"); };
    b.message = [](LayerTable& l) {
        Fill(l, LAYER_MESSAGE, "message" + std::to_string(g_UpdaterInfo.m_Message_Type.load()));
    };
    return b;
}

class GuiWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        UpdaterInfo& info = g_UpdaterInfo;
        info.launch_type = LAUNCH_NORMAL;
        info.m_Message_Type = MSG_NONE;
        info.m_iDeviceSelected = 0;
        info.m_iUpdatableDevices = 0;
        info.m_updateCheck.mThreadRunning = 0;
        info.m_strMainUrl = "https://www.qelvari.example/";
        info.m_culture.m_strCultureName = "english";
        info.m_culture.LoadCultureTexts();
        gui = CGuiDriver::CreateObject("main.html");
        gui->m_builders = MarkingBuilders();
        gui->m_iUpdateMethod = 0;
        gui->m_Progress_Info = 0;
    }
    void TearDown() override { SetDebugMode(false); }

    // DoModal here; `test` on a worker once the page has loaded. `test` ends the loop.
    int RunWindow(const std::function<void(qzutest::WindowThreadHelper&)>& test) {
        qzutest::WindowThreadHelper helper;
        return qzutest::RunModalWithWorker(
            helper, [&] { return gui->DoModal(nullptr); },
            [&] {
                bool loaded = helper.WaitFor([&] {
                    return gui->m_hWndHost &&
                           qzutest::PageValue(gui->m_hWndHost,
                                              "document.readyState + typeof toggleBox") ==
                               "\"completefunction\"";
                });
                EXPECT_TRUE(loaded) << "the page loads (a display is needed: xvfb-run)";
                if (loaded)
                    test(helper);
                else
                    gui->Quit(1);
            });
    }

    // Page value on the window thread.
    std::string Value(qzutest::WindowThreadHelper& helper, const std::string& script) {
        std::string value;
        helper.Run([&] { value = qzutest::PageValue(gui->m_hWndHost, script); });
        return value;
    }

    // Runs `script` in the page and waits until the external calls it made have been handled:
    // a CloseMessageBox sent behind them clears a marker once they are through.
    void External(qzutest::WindowThreadHelper& helper, const std::string& script) {
        helper.Run([&] { g_UpdaterInfo.m_Message_Type = 99; });
        Value(helper, script + "; external.CloseMessageBox(); 0");
        EXPECT_TRUE(helper.WaitFor([] { return g_UpdaterInfo.m_Message_Type == 0; }, 10)) << script;
    }

    qzutest::TestMachine machine;
    qzutest::TestPageResources resources;
    CGuiDriver* gui = nullptr;
};

} // namespace guitest
