#pragma once
// The text format the update profile and the option file share: lines of comma fields.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Longest line of the format, without its line end.
constexpr size_t kMaxProfileLine = 1023;

/// One line without its line end, viewing the text it was cut from. `whole` is false when the
/// line is not text of the format: it is longer than kMaxProfileLine (`text` keeps the head) or
/// holds a NUL byte.
struct ProfileLine {
    std::string_view text;
    bool whole = true;
};

/// Cuts the next line off the front of `text`, as a file read in text mode gives it: a line ends
/// at LF, and a CR right before that LF belongs to the line end. False when `text` is empty.
bool TakeProfileLine(std::string_view& text, ProfileLine& line);

/// Splits a line at commas, a run of commas being one separator. Each of the first six fields is
/// trimmed of white space and, when it holds double quotes, cut to the text between the first and
/// the last of them. A lone double quote in one of those fields makes the whole line give no
/// fields.
std::vector<std::string> SplitProfileFields(std::string_view line);

/// Field `number` (from 1) of a split line; empty when the line has fewer fields.
const std::string& ProfileField(const std::vector<std::string>& fields, size_t number);
