#pragma once
// The page's layers: one entry per division of main.html that the host writes. The layer
// manager owns the table; page builders fill contents and visible flags, on the window thread
// or on a worker before it sends the page update.
#include <array>
#include <string>

enum LayerId {
    LAYER_BUTTONS = 0,
    LAYER_MESSAGE = 1,
    LAYER_DEVICES = 2,
    LAYER_CULTURE = 3,
    LAYER_EULA = 4,
    LAYER_FOOTER = 5,
    LAYER_HEADER = 6,
    LAYER_MENU = 7,
    LAYER_HOME = 8,
    LAYER_CONTENTS = 9,
    LAYER_REBOOT_MESSAGE = 10,
    LAYER_DEVICE_BACK = 11,
};

inline constexpr int kLayerCount = 12;
/// Layers 0..10 take part in hiding and in the full rewrite; 11 is only shown or hidden.
inline constexpr int kRewrittenLayerCount = 11;

struct LayerEntry {
    int id = 0;
    std::string name;    ///< id of the page element
    std::string content; ///< HTML last built for the layer (UTF-8)
    int visible = 0;     ///< 1 shown, 0 hidden
};

using LayerTable = std::array<LayerEntry, kLayerCount>;

/// Element names by layer id.
inline constexpr const char* kLayerNames[kLayerCount] = {
    "ButtonsLayer", "MessageLayer",  "DevicesLayer",       "CultureLayer",
    "EulaLayer",    "FooterLayer",   "HeaderLayer",        "MenuLayer",
    "HomeLayer",    "ContentsLayer", "RebootMessageLayer", "DeviceBackLayer",
};
