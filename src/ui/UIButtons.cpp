/*
 * Splices the buttons layer's existing content into the debug snapshot at its start tag, then
 * makes the layer visible.
 */
#include "ui/Builders.h"
#include "ui/DebugSnapshot.h"
#include "util/DebugTrace.h"

void UIButtons::Show(LayerTable& layers, DebugSnapshot& snapshot) {
    DebugTrace("UIButtons::Show()\r\n");
    snapshot.SpliceRegion(kButtonsStartTag, layers[LAYER_BUTTONS].content);
    layers[LAYER_BUTTONS].visible = 1;
    DebugTrace("%s--Show end\n", "UIButtons");
}
