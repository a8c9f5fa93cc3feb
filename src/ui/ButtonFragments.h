#pragma once
// The generated buttons of the pages: green and red links, and the disabled one.
#include <string>

/// Green button: `action` is an attribute text such as "href=\"javascript:...;\"", `caption` a
/// culture text (markup).
std::string GreenButton(const std::string& action, const std::string& caption);
/// Red button, the same with class "flatButtonR".
std::string RedButton(const std::string& action, const std::string& caption);
/// A button that does nothing.
std::string DisabledButton(const std::string& caption);
