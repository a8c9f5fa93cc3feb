#include "update/ProfileFields.h"
#include "update/UpdateFolders.h"

#include <gtest/gtest.h>
#include <string>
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

TEST(ProfileField, IsEmptyPastTheLastField) {
    Fields fields{"a", "b"};
    EXPECT_EQ(ProfileField(fields, 2), "b");
    EXPECT_EQ(ProfileField(fields, 3), "");
    EXPECT_EQ(ProfileField(fields, 0), "");
}

class ProfileLines : public UpdateFolders {};

TEST_F(ProfileLines, KeepLinesUpToTheLimitAndDropTheRestOfLongerOnes) {
    std::string limit(kMaxProfileLine, 'a');
    std::string longer(kMaxProfileLine + 1, 'b');
    Write("C:\\lines.txt",
          limit + "\r\n" + longer + "tail\r\nc\r\n" + std::string("e\0f", 3) + "\nlast");
    win::FILE* file = win::fopen("C:\\lines.txt", "rt");
    ASSERT_NE(file, nullptr);
    struct Expected {
        std::string text;
        bool whole;
    };
    std::vector<Expected> expected{{limit, true},
                                   {std::string(kMaxProfileLine, 'b'), false},
                                   {"c", true},
                                   {std::string("e\0f", 3), false},
                                   {"last", true}};
    ProfileLine line;
    for (const Expected& e : expected) {
        ASSERT_TRUE(ReadProfileLine(file, line));
        EXPECT_EQ(line.text, e.text);
        EXPECT_EQ(line.whole, e.whole) << line.text.substr(0, 8);
    }
    EXPECT_FALSE(ReadProfileLine(file, line));
    win::fclose(file);
}

} // namespace
