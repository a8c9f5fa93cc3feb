// Fuzzes the readers of bcdedit.exe's output: the first identifier of a result sentence, the
// sections of a listing and the search of an entry by its description.
#include "boot/BcdeditText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto contains = [&](std::string_view text) { return input.find(text) != std::string::npos; };

    // An identifier is a braced piece of the output with no other closing brace inside.
    std::string identifier = FirstIdentifier(input);
    if (!identifier.empty() &&
        (identifier.front() != '{' || identifier.back() != '}' || !contains(identifier) ||
         identifier.find('}') != identifier.size() - 1))
        std::abort();

    size_t underlines = 0;
    for (std::string_view line : ListingLines(input))
        underlines += line.starts_with("-") ? 1 : 0;
    auto sections = ListingSections(input);
    if (sections.size() != underlines + 1)
        std::abort();
    for (const ListingSection& s : sections)
        for (const std::string* text : {&s.identifier, &s.device, &s.description, &s.path})
            if (HasLineBreak(*text) || !contains(*text))
                std::abort();

    // What the search finds is an identifier the listing names, on one line.
    std::string found = FindIdentifierByDescription(input, "Qelvari ZOD Urizavu");
    if (!found.empty() && (HasLineBreak(found) || !contains(found) || !contains("description")))
        std::abort();
    return 0;
}
