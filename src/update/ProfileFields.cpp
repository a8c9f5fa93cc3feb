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

bool ReadProfileLine(win::FILE* file, ProfileLine& line) {
    line.text.clear();
    line.whole = true;
    bool read = false;
    char c = 0;
    // Byte by byte so that an over-long line is dropped to its end and a NUL byte is seen.
    while (win::fread(&c, 1, 1, file) == 1) {
        read = true;
        if (c == '\n')
            return true;
        if (c == '\0' || line.text.size() == kMaxProfileLine)
            line.whole = false;
        if (line.text.size() < kMaxProfileLine)
            line.text += c;
    }
    return read;
}

std::vector<std::string> SplitProfileFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = line.find_first_not_of(',');
    while (start != std::string_view::npos) {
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
