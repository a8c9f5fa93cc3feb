#pragma once
// Culture texts that carry printf places ("%s") filled with their values.
#include <initializer_list>
#include <string>
#include <string_view>

/// Fills the "%s" places of `format` in order with `args` (a place without a value becomes
/// empty) and writes "%%" as "%". Any other "%" sequence stays as written: a language pack's text
/// is never a format that reads values it was not given.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);
