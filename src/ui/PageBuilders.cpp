#include "ui/PageBuilders.h"

#include "ui/Builders.h"
#include "ui/CGuiDriver.h"
#include "ui/DebugSnapshot.h"
#include "ui/Templates.h"
#include "update/InSystemUpdate.h"

namespace {

// The one copy of the page document that the builders splice into; empty outside debug mode.
DebugSnapshot g_snapshot;

int CurrentPage() {
    return t_GuiMainWnd ? t_GuiMainWnd->m_Progress_Info.load() : 0;
}

} // namespace

PageBuilders DefaultPageBuilders() {
    PageBuilders b;
    b.loadTemplates = [] { LoadTemplates(g_snapshot); };
    b.debugSnapshot = [] { return g_snapshot.Text(); };
    b.firmwareUpdate = [](LayerTable& l) { UIFirmwareUpdate().Show(l, CurrentPage()); };
    // The manager sends the dialogue itself on its first show.
    b.firmwareDownload = [](LayerTable& l, int) {
        UIFirmwareDownload::Show(l, CurrentPage(), LastUpdateDrive());
    };
    b.about = [](LayerTable& l) { UIAbout::Show(l); };
    b.culture = [](LayerTable& l) { UICulture::Show(l, g_snapshot); };
    b.eula = [](LayerTable& l) { UIEula::Show(l); };
    b.header = [](LayerTable& l) { UIHeader::Show(l, CurrentPage()); };
    b.buttons = [](LayerTable& l) { UIButtons::Show(l, g_snapshot); };
    b.footer = [](LayerTable& l) { UIFooter::Show(l, g_snapshot); };
    b.devices = [](LayerTable& l) { UIDevices::Show(l, g_snapshot); };
    b.menu = [](LayerTable& l) { UIMenu::Show(l, g_snapshot); };
    // The manager sends the layer itself when asked to.
    b.message = [](LayerTable& l) { UIMessage::Show(l, 0); };
    b.notice = [](LayerTable& l, const std::string& text) { UIMessage::ShowNotice(l, text); };
    b.closeRefused = [](LayerTable& l) { UIFirmwareDownload::ShowCloseRefused(l); };
    return b;
}
