// Windows command lines: built from arguments and split back by the Windows rules.
#include "win/command_line.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLine, ArgumentsComeBackAsTheyWent) {
    struct Case {
        const char* name;
        Arguments arguments;
        const char* line;
    };
    // Quotes are added only for a blank, a tab, a line break or an empty argument. Backslashes are
    // doubled only where a quote follows them, whether a closing quote or an escaped one. So "a b"
    // with two trailing backslashes gets four before its closing quote.
    const Case cases[] = {
        {"options stay bare", {"-DEBUG", "-TEST"}, "-DEBUG -TEST"},
        {"blank and tab are quoted",
         {"C:\\Program Files\\a b", "x\ty"},
         "\"C:\\Program Files\\a b\" \"x\ty\""},
        {"empty argument", {"", "-TEST"}, "\"\" -TEST"},
        {"backslashes without a quote stay single",
         {"C:\\Temp\\", "\\\\server\\share"},
         "C:\\Temp\\ \\\\server\\share"},
        {"trailing backslashes before the closing quote are doubled",
         {"a b\\\\"},
         "\"a b\\\\\\\\\""},
        {"embedded quote", {"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {"backslashes before an embedded quote", {"a\\\"b"}, "\"a\\\\\\\"b\""},
        {"quote alone", {"\""}, "\"\\\"\""},
        {"line break is quoted", {"one\ntwo"}, "\"one\ntwo\""},
        {"UTF-8 text", {"Ünïcödé", "日本 語"}, "Ünïcödé \"日本 語\""},
        {"no arguments", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = win::BuildCommandLine(c.arguments);
        EXPECT_EQ(line, c.line);
        // Splitting the built line must give back the arguments unchanged, which checks both
        // directions at once.
        EXPECT_EQ(win::SplitCommandLine(line), c.arguments);
    }
}

TEST(CommandLine, SplitsByTheWindowsRules) {
    struct Case {
        const char* line;
        Arguments arguments;
    };
    // Backslashes count only before a quote. 2n of them become n and the quote opens or closes
    // quoting, while 2n+1 become n and a literal quote. Traced: four backslashes then a quote give
    // two backslashes and open the quote, so "a\\b c" is one argument. Inside quotes, a doubled
    // quote gives one literal quote and quoting goes on. An unclosed quote runs to the end of the
    // line.
    const Case cases[] = {
        {"\"a b c\" d e", {"a b c", "d", "e"}},
        {"\"ab\\\"c\" \"\\\\\" d", {"ab\"c", "\\", "d"}},
        {"a\\\\\\b d\"e f\"g h", {"a\\\\\\b", "de fg", "h"}},
        {"a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
        {"a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
        {"a\"b\"\" c d", {"ab\" c d"}},
        {"  \t lead and  trail\t ", {"lead", "and", "trail"}},
        {"\"\"", {""}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(win::SplitCommandLine(c.line), c.arguments);
    }
}

} // namespace
