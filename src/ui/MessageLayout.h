#pragma once
// One box of the message layer: its template and the text for each of its tags. The message
// builder and the firmware download dialogue fill their boxes through it.
#include "ui/Layers.h"

#include <optional>
#include <string>

/// The fixed pictures of the boxes.
inline constexpr const char* kLoaderPicture = "<img align=\"middle\" src=\"IMG/loader.gif\"/>";
inline constexpr const char* kAlarmPicture = "<img align=\"middle\" src=\"IMG/alarm.png\"/>";

struct MessageLayout {
    explicit MessageLayout(const std::string* tmpl = nullptr) : tmpl(tmpl) {}

    const std::string* tmpl;
    /// A tag without text stays in the box as it is.
    std::optional<std::string> text1, text2, error1, error2, ok, cancel;
};

/// Two texts with two non-breaking spaces between them.
std::string Joined(const std::string& first, const std::string& second);

/// The template with its tags replaced in the order message text 1, message text 2, error text
/// 1, error text 2, OK, Cancel.
std::string FillMessage(const MessageLayout& layout);

/// Fills `layout` into the message layer (layer 1) and sets it visible; the text goes to the
/// debugger output and the trace names `builder`.
void StoreMessage(LayerTable& layers, const MessageLayout& layout, const char* builder);
