/*
 * Reads the shared comma-field text: TakeProfileLine cuts one line off and marks whether it is
 * whole, SplitProfileFields breaks it into fields, and ProfileField reads one field by its number.
 */
#include "update/ProfileFields.h"

namespace {

constexpr size_t kCleanedFields = 6;
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// False for a lone double quote: the field was cut or mistyped, and reading it as empty would
// turn a start revision into "any revision".
bool CleanField(std::string_view& field) {
    size_t first = field.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        field = {};
        return true;
    }
    // Example: '  "1.8" ' trims to '"1.8"', and the quotes at 0 and 4 then cut it to 1.8.
    field = field.substr(first, field.find_last_not_of(kWhiteSpace) - first + 1);
    size_t open = field.find('"');
    if (open == std::string_view::npos)
        return true;
    size_t close = field.rfind('"');
    if (close == open)
        return false;
    field = field.substr(open + 1, close - open - 1);
    return true;
}

} // namespace

bool TakeProfileLine(std::string_view& text, ProfileLine& line) {
    if (text.empty())
        return false;
    size_t end = text.find('\n');
    std::string_view whole = text.substr(0, end);
    // Without an LF the rest of the text is the last line, and the text is left empty, so the next
    // call returns false.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (end != std::string_view::npos && whole.ends_with('\r'))
        whole.remove_suffix(1);
    // Judged on the uncut line, so a longer line keeps its 1023-byte head but is not whole.
    line.whole = whole.size() <= kMaxProfileLine && whole.find('\0') == std::string_view::npos;
    line.text = whole.substr(0, kMaxProfileLine);
    return true;
}

std::vector<std::string> SplitProfileFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = line.find_first_not_of(',');
    while (start != std::string_view::npos) {
        // For A,,B the search resumes past both commas at B. With no comma after B, end is npos
        // and substr takes the rest.
        size_t end = line.find(',', start);
        std::string_view field = line.substr(start, end - start);
        if (fields.size() < kCleanedFields && !CleanField(field))
            return {};
        fields.emplace_back(field);
        start = line.find_first_not_of(',', end);
    }
    return fields;
}

const std::string& ProfileField(const std::vector<std::string>& fields, size_t number) {
    static const std::string empty;
    return number >= 1 && number <= fields.size() ? fields[number - 1] : empty;
}
