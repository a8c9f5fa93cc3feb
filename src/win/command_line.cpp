/*
 * Converts between an argument list and one Windows command line. BuildCommandLine quotes each
 * argument through Quoted and joins them with single blanks. SplitCommandLine walks the text once,
 * tracking whether it is inside quotes and counting runs of backslashes to decide what a following
 * quote means.
 */
#include "win/command_line.h"

namespace win {
namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t';
}

// A non-empty argument with no blank, tab, line break or quote is returned as it is. An empty
// argument must become "" or it would vanish when split. Each run of backslashes is counted before
// it is copied, because its meaning depends on the character after it.
std::string Quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    // Worked example: a\"b becomes "a\\\"b". The one backslash before the quote turns into 2*1+1 =
    // 3 backslashes, so splitting gives back one backslash and a literal quote.
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        for (; i < argument.size() && argument[i] == '\\'; ++i)
            ++backslashes;
        if (i == argument.size()) {
            // The closing quote must not be escaped by them.
            out.append(2 * backslashes, '\\');
            break;
        }
        if (argument[i] == '"')
            out.append(2 * backslashes + 1, '\\');
        else
            out.append(backslashes, '\\');
        out += argument[i];
    }
    return out + "\"";
}

} // namespace

std::string BuildCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line += ' ';
        line += Quoted(argument);
    }
    return line;
}

// Separators are skipped before each argument, and reaching the end there returns the list. An
// empty or all-blank line gives no arguments, while "" gives one empty argument.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> arguments;
    const size_t n = commandLine.size();
    size_t i = 0;
    for (;;) {
        while (i < n && IsSeparator(commandLine[i]))
            ++i;
        if (i == n)
            return arguments;
        std::string argument;
        bool quoted = false;
        // Separators inside quotes belong to the argument. A quote that is never closed keeps
        // everything up to the end of the line in one argument.
        while (i < n && (quoted || !IsSeparator(commandLine[i]))) {
            char c = commandLine[i];
            if (c == '\\') {
                size_t backslashes = 0;
                for (; i < n && commandLine[i] == '\\'; ++i)
                    ++backslashes;
                // Example: \\" gives one backslash and leaves the quote to toggle quoting. \\\"
                // gives one backslash plus a literal quote that is consumed here.
                if (i < n && commandLine[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (c == '"') {
                // Inside quotes, "" gives a literal quote and quoting stays on.
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += c;
                ++i;
            }
        }
        arguments.push_back(std::move(argument));
    }
}

} // namespace win
