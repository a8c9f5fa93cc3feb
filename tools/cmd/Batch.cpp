/*
 * Runs a batch file one line at a time. Each line first has its %-parameters expanded and its
 * blanks trimmed. Label lines are skipped, and if, goto and exit are handled here. Every other
 * line becomes a Command with its redirection through Parsed and goes to Run from Commands.h. The
 * ERRORLEVEL is a local that carries across lines, and a negative code from Run leaves it
 * unchanged.
 */
#include "Batch.h"

#include "Commands.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace cmd {
namespace {

// Strips only blanks and tabs at both ends; a line holding nothing else becomes empty.
std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// %0..%9 and %* take the parameters as they were given; %% is one percent sign.
std::string Expanded(const std::string& line, const std::string& file,
                     const std::vector<std::string>& parameters) {
    // Example with parameters a and "b c" (SplitWords keeps the quotes): %1-%2 gives a-"b c", %%
    // gives %, and %5 gives nothing. A % before any other character stays as written.
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (line[i] != '%' ||
            !(std::isdigit(static_cast<unsigned char>(next)) || next == '*' || next == '%')) {
            out += line[i];
            continue;
        }
        ++i;
        if (next == '%') {
            out += '%';
        } else if (next == '*') {
            for (size_t p = 0; p < parameters.size(); ++p)
                out += (p ? " " : "") + parameters[p];
        } else if (next == '0') {
            out += file;
        } else if (size_t n = static_cast<size_t>(next - '0'); n <= parameters.size()) {
            out += parameters[n - 1];
        }
    }
    return out;
}

// Splits "text>file" or "text >> file" at the first '>' outside quotes.
Command Parsed(const win::machine::Machine& m, const std::string& line) {
    Command c;
    bool quoted = false;
    size_t at = std::string::npos;
    // Example: for echo hi >> log.txt the scan stops at the '>' at index 8. The next character
    // makes it an append, the target is log.txt, and the text trims to echo hi.
    for (size_t i = 0; i < line.size() && at == std::string::npos; ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '>' && !quoted)
            at = i;
    }
    c.text = line.substr(0, at);
    if (at != std::string::npos) {
        c.append = at + 1 < line.size() && line[at + 1] == '>';
        std::vector<std::string> target = SplitWords(line.substr(at + (c.append ? 2 : 1)));
        if (!target.empty()) {
            std::string name = target[0];
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            c.redirect = HostPath(m, name);
        }
    }
    c.text = Trimmed(c.text);
    c.words = SplitWords(c.text);
    return c;
}

bool Is(const std::string& word, const char* name) {
    return ::strcasecmp(word.c_str(), name) == 0;
}

// "if [not] ERRORLEVEL n rest": the rest when the test holds, else empty.
std::string IfErrorlevel(const std::string& line, int level, bool& parsed) {
    std::vector<std::string> words = SplitWords(line);
    // Example: if not errorlevel 2 goto fail at level 1 skips not and reads 2. Since 1 >= 2 is
    // false, the negation makes the test hold, and goto fail is returned.
    size_t i = 1;
    bool negate = i < words.size() && Is(words[i], "not");
    i += negate;
    parsed = i + 1 < words.size() && Is(words[i], "errorlevel");
    if (!parsed)
        return "";
    int wanted = std::atoi(words[i + 1].c_str());
    // The rest starts after the number, as written.
    size_t pos = 0;
    // Steps past each word from if through the number in the original text, so the rest keeps its
    // own spacing and quotes.
    for (size_t w = 0; w <= i + 1; ++w)
        pos = line.find(words[w], pos) + words[w].size();
    bool holds = (level >= wanted) != negate;
    return holds ? Trimmed(line.substr(pos)) : "";
}

// Both end and :end find a line :END, ignoring case and blanks around the name. The first match
// wins, and -1 means none.
int FindLabel(const std::vector<std::string>& lines, std::string label) {
    if (!label.empty() && label[0] == ':')
        label.erase(0, 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string l = Trimmed(lines[i]);
        if (!l.empty() && l[0] == ':' && Is(Trimmed(l.substr(1)), label.c_str()))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

int RunBatch(const win::machine::Machine& m, const std::string& file,
             const std::vector<std::string>& lines, const std::vector<std::string>& parameters) {
    int level = 0;
    for (size_t pc = 0; pc < lines.size(); ++pc) {
        // Expansion comes before trimming and parsing, so a parameter can supply a command word, a
        // label or a redirection.
        std::string line = Trimmed(Expanded(lines[pc], file, parameters));
        if (line.empty() || line[0] == ':')
            continue;
        std::vector<std::string> words = SplitWords(line);
        if (Is(words[0], "if")) {
            bool parsed = false;
            line = IfErrorlevel(line, level, parsed);
            // A line starting with if that is not the ERRORLEVEL form stops the whole batch with
            // 255.
            if (!parsed) {
                std::fprintf(stdout, "The syntax of the command is incorrect.\r\n");
                return 255;
            }
            if (line.empty())
                continue;
            words = SplitWords(line);
        }
        if (Is(words[0], "goto")) {
            std::string label = words.size() > 1 ? words[1] : "";
            if (Is(label, ":eof"))
                return level;
            int target = FindLabel(lines, label);
            if (target < 0) {
                std::fprintf(stdout, "The system cannot find the batch label specified - %s\r\n",
                             label.c_str());
                return 1;
            }
            // The counter lands on the label line, and the loop's increment then steps past it.
            pc = static_cast<size_t>(target);
            continue;
        }
        if (Is(words[0], "exit")) {
            size_t n = words.size() > 1 && Is(words[1], "/b") ? 2 : 1;
            // Both exit /b 3 and exit 3 return 3; a bare exit returns the current ERRORLEVEL.
            return n < words.size() ? std::atoi(words[n].c_str()) : level;
        }
        int code = Run(m, Parsed(m, line));
        if (code >= 0)
            level = code;
        // Flushes after each command so text buffered here reaches standard output before a later
        // child program writes to the same descriptor.
        std::fflush(stdout);
    }
    return level;
}

} // namespace cmd
