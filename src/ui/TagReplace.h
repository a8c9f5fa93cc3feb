#pragma once
// Filling a template's tags ("<TAG_MESSAGE_TEXT1/>") in a work text.
#include <string>
#include <string_view>

/// Replaces every occurrence of the exact `tag` in `text` by `with`, left to right, without
/// overlap and case-sensitive. The inserted text is not searched again by this call, but later
/// calls on the same work text do see it. Returns the number of places filled.
int Replace(std::string& text, std::string_view tag, std::string_view with);
