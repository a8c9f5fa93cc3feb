#pragma once
// The page builders. Each copies its template, fills the tags from the state record
// (g_UpdaterInfo) and the culture texts, and stores the result as its layer's content with the
// visible flag set. They run on whichever thread draws the page and never send to the window:
// the layer manager writes the layers into the page afterwards.
#include "ui/Layers.h"

#include <string>

class DebugSnapshot;

namespace UIDevices {
/// Drive list (layer 2): one row per listed drive, the selected one without a link. Corrects an
/// out-of-range m_iDeviceSelected to the first listed drive and sets m_strCapacityText.
void Show(LayerTable& layers, DebugSnapshot& snapshot);
} // namespace UIDevices

namespace UIMessage {
/// Message box (layer 1) for m_Message_Type. Returns true when `send` asks the caller to send
/// the layer to the page at once and show it.
bool Show(LayerTable& layers, int send);
/// A plain box (layer 1) with `text` and an OK button that closes it.
void ShowNotice(LayerTable& layers, const std::string& text);
} // namespace UIMessage

namespace UIHeader {
/// Header (layer 6) of page `page`: title picture, title, and on pages 3 and 4 the back link.
void Show(LayerTable& layers, int page);
} // namespace UIHeader

namespace UIButtons {
/// Button row (layer 0): stays empty, only shown.
void Show(LayerTable& layers, DebugSnapshot& snapshot);
} // namespace UIButtons

namespace UIFooter {
/// Footer (layer 5): the selected drive's name while any drive can be updated.
void Show(LayerTable& layers, DebugSnapshot& snapshot);
} // namespace UIFooter

namespace UIMenu {
/// "Options" menu (layer 7) with its one item, the about page.
void Show(LayerTable& layers, DebugSnapshot& snapshot);
} // namespace UIMenu

namespace UIAbout {
/// About page (page 3, layer 9).
void Show(LayerTable& layers);
} // namespace UIAbout

namespace UIEula {
/// Licence page (page 17, layer 4) with accept and cancel buttons.
void Show(LayerTable& layers);
} // namespace UIEula

namespace UICulture {
/// Language page (page 4, layer 3): the cultures in rows of three, the current one checked.
void Show(LayerTable& layers, DebugSnapshot& snapshot);
} // namespace UICulture

class UIFirmwareUpdate {
  public:
    /// Firmware update page (pages 0 and 5 to 8, layer 9) for the selected drive; the offer and
    /// its button only on page 5, the home page; the online check's button, wait (page 8) or
    /// verdict (pages 6 and 7, as the home page while the drive has none).
    void Show(LayerTable& layers, int page);
};

namespace UIFirmwareDownload {
/// The update dialogue of page `page` in the message layer (layer 1): the data-loss warning (9),
/// the running update with its progress bar (10; starts the update of the selected drive) and
/// the result for m_Message_Type (15) of drive `updatedDrive`, the one the update was started
/// for. Nothing for other pages.
void Show(LayerTable& layers, int page, int updatedDrive);
/// The running update's box (as on page 10, without starting anything) saying why the window
/// does not close while the update runs.
void ShowCloseRefused(LayerTable& layers);
} // namespace UIFirmwareDownload
