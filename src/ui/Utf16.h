#pragma once
#include <string>
#include <string_view>

/// UTF-16 text of UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
