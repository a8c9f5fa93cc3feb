/*
 * Tests the low-level rules shared by the update profile readers. SplitProfileFields turns one
 * line into cleaned fields, or into nothing when a field is malformed. ProfileField reads a field
 * by its 1-based number. TakeProfileLine cuts a text into lines and marks a line as not whole when
 * it is overlong or holds a NUL byte.
 */
#include "update/ProfileFields.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

struct SplitCase {
    std::string line;
    Fields fields;
};

class SplitFields : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFields, FollowTheFieldRules) {
    EXPECT_EQ(SplitProfileFields(GetParam().line), GetParam().fields) << GetParam().line;
}

// Outer quotes are stripped from a field and blanks or tabs around it are dropped. Empty unquoted
// fields vanish, while a quoted empty field stays. Text outside the quotes is lost, and only the
// outermost quotes are removed, so "a"b" keeps its inner quote. Any field left holding a lone
// quote makes the whole line yield no fields.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitFields,
    ::testing::Values(SplitCase{R"("a","b","c")", {"a", "b", "c"}},
                      SplitCase{"  \"a\" ,\t\"b\"  ", {"a", "b"}}, SplitCase{"a,,,b", {"a", "b"}},
                      SplitCase{",,a,", {"a"}}, SplitCase{R"("","R1")", {"", "R1"}},
                      SplitCase{R"(" a ")", {" a "}}, SplitCase{R"(x"a"y)", {"a"}},
                      SplitCase{R"("a"b")", {"a\"b"}},
                      // A quoted comma still splits; each half holds a lone quote.
                      SplitCase{R"("a,b","c")", {}}, SplitCase{R"("Qelvari X","R1)", {}},
                      // Only the first six fields are cleaned.
                      SplitCase{R"(1,2,3,4,5,6, "g" ,")",
                                {"1", "2", "3", "4", "5", "6", R"( "g" )", "\""}},
                      SplitCase{"", {}}));

// Field numbers start at 1. Both 0 and numbers past the last field give an empty string rather
// than failing.
TEST(ProfileField, IsEmptyPastTheLastField) {
    Fields fields{"a", "b"};
    EXPECT_EQ(ProfileField(fields, 2), "b");
    EXPECT_EQ(ProfileField(fields, 3), "");
    EXPECT_EQ(ProfileField(fields, 0), "");
}

struct Expected {
    std::string text;
    bool whole;
};

struct LinesCase {
    const char* why;
    std::string text;
    std::vector<Expected> lines;
};

class ProfileLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ProfileLines, AreCutAsTextModeReadsThem) {
    const LinesCase& c = GetParam();
    SCOPED_TRACE(c.why);
    std::string_view text = c.text;
    ProfileLine line;
    // Each TakeProfileLine call consumes one line from the front of the view. After the expected
    // lines, it must report the text as exhausted.
    for (const Expected& e : c.lines) {
        ASSERT_TRUE(TakeProfileLine(text, line));
        EXPECT_EQ(line.text, e.text);
        // Only the first 8 characters are printed, so a failing long line does not flood the
        // output.
        EXPECT_EQ(line.whole, e.whole) << line.text.substr(0, 8);
    }
    EXPECT_FALSE(TakeProfileLine(text, line)) << line.text;
}

// A line exactly at the limit. It is used as a whole line and as the kept head of longer lines.
const std::string kLimit(kMaxProfileLine, 'a');

// Only a CR directly before LF is removed, and a final line without an end is still whole. No
// empty line follows a trailing end. A line of kMaxProfileLine characters is whole. A longer line
// keeps its first kMaxProfileLine characters, drops the rest and is marked not whole; a trailing
// lone CR counts toward that length, as kLimit plus "\r" shows. A NUL keeps the text but marks the
// line not whole.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProfileLines,
    ::testing::Values(
        LinesCase{"no text", "", {}},
        LinesCase{"line ends", "a\r\nb\nc", {{"a", true}, {"b", true}, {"c", true}}},
        LinesCase{"empty lines", "\n\r\n", {{"", true}, {"", true}}},
        LinesCase{"CR without LF stays", "a\rb\r\r\nc\r", {{"a\rb\r", true}, {"c\r", true}}},
        LinesCase{
            "the limit before CR LF", kLimit + "\r\n" + kLimit, {{kLimit, true}, {kLimit, true}}},
        LinesCase{"longer lines keep their head",
                  kLimit + "b\r\nc\n" + kLimit + "\r",
                  {{kLimit, false}, {"c", true}, {kLimit, false}}},
        LinesCase{"NUL byte",
                  std::string("e\0f\r\ng", 6),
                  {{std::string("e\0f", 3), false}, {"g", true}}},
        LinesCase{"NUL past the limit", kLimit + std::string("x\0", 2), {{kLimit, false}}}));

} // namespace
