/*
 * Fills the footer with the selected drive's escaped model when any drive is updatable, splices it
 * into the debug snapshot and makes the footer layer visible. With no updatable drive, the name
 * tag is left unreplaced.
 */
#include "core/UpdaterInfo.h"
#include "ui/Builders.h"
#include "ui/DebugSnapshot.h"
#include "ui/SelectedDrive.h"
#include "ui/TagReplace.h"
#include "util/DebugTrace.h"
#include "util/HtmlEscape.h"

void UIFooter::Show(LayerTable& layers, DebugSnapshot& snapshot) {
    DebugTrace("UIFooter::Show()\r\n");
    std::string text = g_UpdaterInfo.m_strHtmlFooter;
    if (g_UpdaterInfo.m_iUpdatableDevices > 0) {
        std::optional<SelectedDrive> drive = GetSelectedDrive();
        Replace(text, "<DEVICE_NAME_TAG/>", drive ? HtmlEscape(drive->model) : "");
    }
    snapshot.SpliceEmpty(kFooterStartTag, text);
    layers[LAYER_FOOTER].content = std::move(text);
    layers[LAYER_FOOTER].visible = 1;
    DebugTrace("%s--Show end\n", "UIFooter");
}
