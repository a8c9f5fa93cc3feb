#pragma once
// Which language's licence and notice documents the pages show for a culture.
#include <cstdint>
#include <string>

/// The language name of the documents for culture `cultureId` ("spanish" for 3082); "english" for
/// an id without documents of its own.
std::string DocumentLanguage(uint16_t cultureId);
