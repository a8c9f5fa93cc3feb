/*
 * Builds the drive-list layer. Under the inventory lock, DriveRows turns each supported device
 * into a table row: the selected one is highlighted, and the others are links that call
 * DeviceSelected with the device's index. It also records the selected drive's capacity text. Show
 * puts the rows and a title into the devices template, adds a refresh button and its tooltip,
 * splices the result into the debug snapshot and makes the devices layer visible.
 */
#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "ui/Builders.h"
#include "ui/ButtonFragments.h"
#include "ui/DebugSnapshot.h"
#include "ui/TagReplace.h"
#include "util/DebugTrace.h"
#include "util/HtmlEscape.h"

#include <algorithm>

namespace {

constexpr const char* kModule = "UIDevices";
constexpr const char* kSelectedRow =
    "<tr><td colspan='2' class=\"driveSelected\"><div class=\"text_overflow\" "
    "style=\"text-overflow:ellipsis;\"> <DEVICE_NAME/></div></td></tr>";
constexpr const char* kUnselectedRow =
    "<tr><td colspan='2'><a class=\"driveUnselected\" "
    "href=\"javascript:external.DeviceSelected(<DEVICE_INDEX/>);\"> <div class=\"text_overflow\" "
    "style=\"text-overflow:ellipsis;\"><DEVICE_NAME/></div></a></td></tr>";

bool IsListed(const CDevice& device) {
    return device.m_rec.supported != 0;
}

// The rows of the listed drives; corrects a selection that names no record.
std::string DriveRows() {
    UpdaterInfo& info = g_UpdaterInfo;
    auto lock = LockInventory();
    // The loops read at most MAX_DEVICES records, whatever m_iTotalDevices says.
    int total = std::min(static_cast<int>(info.m_iTotalDevices), MAX_DEVICES);
    int selected = info.m_iDeviceSelected;
    // An out-of-range selection moves to the first listed drive. If no drive is listed, it stays
    // out of range and no row is marked.
    if (selected < 0 || selected >= total) {
        for (int i = 0; i < total; ++i) {
            if (IsListed(info.m_arrDevices[i])) {
                info.m_iDeviceSelected = selected = i;
                break;
            }
        }
    }
    DebugTrace("%s--m_iTotalDevices : %d \n", kModule, total);
    std::string rows;
    for (int i = 0; i < total; ++i) {
        const CDevice& device = info.m_arrDevices[i];
        if (!IsListed(device))
            continue;
        std::string row;
        if (i == selected) {
            row = kSelectedRow;
            // The selected drive's capacity text is stored in m_strCapacityText while the lock is
            // still held.
            info.m_strCapacityText = device.ListCapacityText();
        } else {
            row = kUnselectedRow;
            Replace(row, "<DEVICE_INDEX/>", std::to_string(i));
        }
        Replace(row, "<DEVICE_NAME/>", HtmlEscape(RecordText(device.m_rec.model)));
        rows += row;
    }
    DebugTrace("%s--strTextW.GetLength() : %d \n", kModule, static_cast<int>(rows.size()));
    return rows;
}

} // namespace

void UIDevices::Show(LayerTable& layers, DebugSnapshot& snapshot) {
    const CultureText& texts = g_UpdaterInfo.m_culture;
    DebugTrace("UIDevices::Show()\r\n");
    std::string text = g_UpdaterInfo.m_strHtmlDevices;
    // With no devices, the devices and title tags are left in the template as they are.
    if (g_UpdaterInfo.m_iTotalDevices > 0) {
        std::string rows = DriveRows();
        // An empty row list means no drive is supported, so the title reports no upgradeable drive
        // instead of asking for a choice.
        Replace(text, "<DEVICES_TAG/>", rows);
        Replace(text, "<SELECT_DRIVE_TITLE/>",
                rows.empty() ? texts.m_strNoUpgradeableSsd : texts.m_strSelectDrive);
    }
    Replace(text, "<TAG_REFRESH_BUTTON/>",
            GreenButton("href=\"javascript:refreshDevices();\"", texts.m_strRefresh));
    Replace(text, "<TOOLTIP_REFRESH/>", texts.m_strRefreshDriveList);
    snapshot.SpliceRegion(kDevicesStartTag, text);
    layers[LAYER_DEVICES].content = std::move(text);
    layers[LAYER_DEVICES].visible = 1;
    DebugTrace("%s--Show end\n", kModule);
}
