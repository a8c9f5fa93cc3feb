#pragma once
// The seam between the layer manager and the page builders: the manager decides which layers a
// page needs and calls the builders through this table only. A builder fills its layers'
// contents and visible flags; it runs with the layer lock held, on the window thread or on a
// worker, so it never sends a window message and never waits for the window thread.
#include "ui/Layers.h"

#include <string>

struct PageBuilders {
    void (*loadTemplates)() = nullptr; ///< once, when the manager is made (and the debug copy)
    void (*firmwareUpdate)(LayerTable& layers) = nullptr;                  ///< pages 0, 5 to 8
    void (*firmwareDownload)(LayerTable& layers, int firstShow) = nullptr; ///< pages 9 to 15
    void (*about)(LayerTable& layers) = nullptr;                           ///< page 3
    void (*culture)(LayerTable& layers) = nullptr; ///< page 4, and after a language change
    void (*eula)(LayerTable& layers) = nullptr;    ///< page 17
    void (*header)(LayerTable& layers) = nullptr;
    void (*buttons)(LayerTable& layers) = nullptr;
    void (*footer)(LayerTable& layers) = nullptr;
    void (*devices)(LayerTable& layers) = nullptr;
    void (*menu)(LayerTable& layers) = nullptr;
    void (*message)(LayerTable& layers) = nullptr; ///< the message layer for m_Message_Type
    /// A plain message with an OK button in the message layer.
    void (*notice)(LayerTable& layers, const std::string& text) = nullptr;
    /// The running update's box, saying why the window does not close.
    void (*closeRefused)(LayerTable& layers) = nullptr;
    std::string (*debugSnapshot)() = nullptr; ///< the page copy written on a direct close
};

/// The builders of the program.
PageBuilders DefaultPageBuilders();
