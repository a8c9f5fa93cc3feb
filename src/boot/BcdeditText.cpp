#include "boot/BcdeditText.h"

#include <algorithm>

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr size_t kSavedLine = 8191;

std::string_view Trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A line's text up to its end: a carriage return ends it too, so none reaches the tool again.
std::string_view BeforeLineEnd(std::string_view line) {
    return line.substr(0, line.find_first_of("\r\n"));
}

// The value of a "key    value" line: what follows the key and one more character, trimmed;
// false when the line does not start with the key.
bool KeyValue(std::string_view line, std::string_view key, std::string& value) {
    if (!line.starts_with(key))
        return false;
    value = Trimmed(BeforeLineEnd(line.substr(std::min(line.size(), key.size() + 1))));
    return true;
}

// A saved line without the line end the text-mode write and read left, and the blanks before it.
std::string WithoutLineEnd(std::string_view line) {
    line = BeforeLineEnd(line);
    return std::string(line.substr(0, line.find_last_not_of(kBlanks) + 1));
}

} // namespace

std::vector<std::string_view> ListingLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string FirstIdentifier(std::string_view output) {
    size_t open = output.find('{');
    size_t close = output.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close == 0 ||
        close < open)
        return "";
    return std::string(output.substr(open, close - open + 1));
}

std::vector<ListingSection> ListingSections(std::string_view listing) {
    std::vector<ListingSection> sections(1);
    for (std::string_view line : ListingLines(listing)) {
        ListingSection& s = sections.back();
        if (line.starts_with("-"))
            sections.emplace_back();
        else if (!KeyValue(line, "identifier", s.identifier) &&
                 !KeyValue(line, "device", s.device) &&
                 !KeyValue(line, "description", s.description) && !KeyValue(line, "path", s.path))
            s.other = line;
    }
    return sections;
}

std::string FindIdentifierByDescription(std::string_view listing, std::string_view description) {
    std::string identifier, value;
    bool open = false;
    for (std::string_view line : ListingLines(listing)) {
        if (line.starts_with("-")) {
            open = false;
        } else if (KeyValue(line, "identifier", identifier)) {
            open = true;
        } else if (open && KeyValue(line, "description", value) && value == description) {
            return identifier;
        }
    }
    return "";
}

SavedDisplayOrder ReadSavedDisplayOrder(std::string_view saved) {
    // As a line reader with a buffer of 8192 bytes gives them: a longer line comes in pieces.
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < saved.size();) {
        size_t feed = saved.find('\n', start);
        size_t end =
            std::min(feed == std::string_view::npos ? saved.size() : feed + 1, start + kSavedLine);
        lines.push_back(saved.substr(start, end - start));
        start = end;
    }
    auto order = std::find_if(lines.begin(), lines.end(), [](std::string_view line) {
        return line.substr(0, 11) == std::string_view("displayorder").substr(0, 11);
    });
    if (order == lines.end())
        return {};
    size_t brace = order->find('{', std::min<size_t>(11, order->size()));
    if (brace == std::string_view::npos)
        return {SavedDisplayOrder::Invalid, ""};
    std::string command = "bcdedit.exe /set {fwbootmgr} displayorder ";
    command += WithoutLineEnd(order->substr(brace)) + " ";
    for (auto line = order + 1; line != lines.end(); ++line) {
        std::string_view rest =
            line->substr(std::min(line->size(), line->find_first_not_of(kBlanks)));
        if (!rest.starts_with("{"))
            return {SavedDisplayOrder::Command, command};
        command += WithoutLineEnd(rest) + " ";
    }
    return {};
}
