/*
 * Turns a MessageLayout into the message layer's HTML. FillMessage copies the template, or starts
 * empty when there is none, and replaces each tag that has text in a fixed order, so text inserted
 * for an earlier tag can itself be filled by a later tag. StoreMessage writes that result into
 * layer 1 and marks the layer shown.
 */
#include "ui/MessageLayout.h"

#include "ui/FormatText.h"
#include "ui/TagReplace.h"
#include "util/DebugTrace.h"
#include "win/debug.h"

namespace {

// A tag whose text is unset stays in the box, while an empty string still removes the tag.
void Fill(std::string& text, const char* tag, const std::optional<std::string>& with) {
    if (with)
        Replace(text, tag, *with);
}

} // namespace

std::string Joined(const std::string& first, const std::string& second) {
    return FormatText("%s&nbsp;&nbsp;%s", {first, second});
}

std::string FillMessage(const MessageLayout& layout) {
    std::string text = layout.tmpl ? *layout.tmpl : std::string();
    Fill(text, "<TAG_MESSAGE_TEXT1/>", layout.text1);
    Fill(text, "<TAG_MESSAGE_TEXT2/>", layout.text2);
    Fill(text, "<TAG_ERROR_TEXT1/>", layout.error1);
    Fill(text, "<TAG_ERROR_TEXT2/>", layout.error2);
    Fill(text, "<TAG_BUTTON_OK/>", layout.ok);
    Fill(text, "<TAG_BUTTON_CANCEL/>", layout.cancel);
    return text;
}

void StoreMessage(LayerTable& layers, const MessageLayout& layout, const char* builder) {
    std::string text = FillMessage(layout);
    win::OutputDebugStringA(text.c_str());
    layers[LAYER_MESSAGE].content = std::move(text);
    layers[LAYER_MESSAGE].visible = 1;
    DebugTrace("%s--Show end\n", builder);
}
