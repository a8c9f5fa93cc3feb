#pragma once
// The program's language pack sources (langpacks/<culture>/strings.json), as tests read them.
#include <map>
#include <string>

namespace qzutest {

/// Texts of a language pack's source file (id -> text).
std::map<unsigned, std::string> ReadPackStrings(const std::string& hostFile);
/// The source folder of the program's language packs, one folder per culture.
std::string LangpacksFolder();
/// Source file of one of the program's packs ("english", "french").
std::string PackSource(const std::string& culture);

} // namespace qzutest
