/*
 * Builds button markup by filling a fixed link fragment, first with the action attribute and then
 * with the caption.
 */
#include "ui/ButtonFragments.h"

#include "ui/TagReplace.h"

namespace {

constexpr const char* kGreen =
    "<a class=\"flatButtonG\" <TAG_BUTTON_ACTION/>><TAG_BUTTON_VALUE/></a>";
constexpr const char* kRed =
    "<a class=\"flatButtonR\" <TAG_BUTTON_ACTION/>><TAG_BUTTON_VALUE/></a>";
constexpr const char* kDisabled = "<a class=\"flatButtonDisable\"><TAG_BUTTON_VALUE/></a>";

// The caption (a language pack's markup) goes in last, so no later replacement rescans it.
std::string Button(const char* fragment, const std::string& action, const std::string& caption) {
    std::string text = fragment;
    Replace(text, "<TAG_BUTTON_ACTION/>", action);
    Replace(text, "<TAG_BUTTON_VALUE/>", caption);
    return text;
}

} // namespace

std::string GreenButton(const std::string& action, const std::string& caption) {
    return Button(kGreen, action, caption);
}

std::string RedButton(const std::string& action, const std::string& caption) {
    return Button(kRed, action, caption);
}

std::string DisabledButton(const std::string& caption) {
    // The disabled fragment has no action tag, so the empty action replaces nothing.
    return Button(kDisabled, "", caption);
}
