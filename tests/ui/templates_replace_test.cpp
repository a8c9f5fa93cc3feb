// Tag replacement, the culture-text formatter, the generated buttons and the escape of outside
// text.
#include "builders_fixture.h"
#include "ui/ButtonFragments.h"
#include "ui/FormatText.h"
#include "ui/TagReplace.h"
#include "util/HtmlEscape.h"

#include <gtest/gtest.h>

namespace {

// Replace scans left to right for exact, case-sensitive matches, continues after each inserted
// text without rescanning it, and returns the count. "aaa" with "aa" becomes "ba" with a count of
// 1, and an empty tag replaces nothing.
TEST(Replace, FillsEveryExactTagOnceLeftToRight) {
    struct Case {
        const char* why;
        std::string text;
        std::string tag;
        std::string with;
        std::string expected;
        int count;
    };
    const Case cases[] = {
        {"twice", "a<T/>b<T/>c", "<T/>", "x", "axbxc", 2},
        {"side by side", "<T/><T/>", "<T/>", "[]", "[][]", 2},
        {"inserted text holds the tag", "<T/>|<T/>", "<T/>", "<T/><T/>", "<T/><T/>|<T/><T/>", 2},
        {"removed", "a<T/>b", "<T/>", "", "ab", 1},
        {"other case", "<t/><T/>", "<T/>", "x", "<t/>x", 1},
        {"start and end tags are no tag", "<T></T><T />", "<T/>", "x", "<T></T><T />", 0},
        {"longer tag with the same head", "<T_2/><T/>", "<T/>", "x", "<T_2/>x", 1},
        {"overlap taken from the left", "aaa", "aa", "b", "ba", 1},
        {"absent", "text", "<T/>", "x", "text", 0},
        {"empty tag", "text", "", "x", "text", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Replace edits its argument in place, so each case works on its own copy.
        std::string text = c.text;
        EXPECT_EQ(Replace(text, c.tag, c.with), c.count);
        EXPECT_EQ(text, c.expected);
    }
}

// Each call scans the whole current text, so tags inserted by an earlier call are filled by later
// ones. The reinserted <BACK/> stays because no later call names it.
TEST(Replace, LaterCallsSeeInsertedTags) {
    // The header inserts its back link and then fills the link's own tags.
    std::string text = "<div><BACK/></div>";
    Replace(text, "<BACK/>", "<a title=\"<TIP/>\" <HREF/>></a><BACK/>");
    Replace(text, "<HREF/>", "href=\"javascript:NavHome();\"");
    Replace(text, "<TIP/>", "Go back");
    EXPECT_EQ(text, "<div><a title=\"Go back\" href=\"javascript:NavHome();\"></a><BACK/></div>");
}

// Only %s is filled, in order. %% becomes %, a missing value becomes empty, other conversions and
// a lone trailing % are kept as written, and a value is never rescanned for places.
TEST(FormatText, FillsOnlyStringPlacesInOrder) {
    struct Case {
        const char* why;
        std::string format;
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {"two places", "on %s to %s.", {"A", "B"}, "on A to B."},
        {"percent sign", "100%% of %s", {"A"}, "100% of A"},
        {"missing value", "%s and %s", {"A"}, "A and "},
        {"other conversions stay", "%d %n %x %s", {"A"}, "%d %n %x A"},
        {"value with places is not expanded", "%s!", {"%s%d"}, "%s%d!"},
        {"trailing percent", "50%", {}, "50%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string out;
        // FormatText takes a braced list here, so the branch builds one with 0, 1 or 2 values from
        // the case.
        if (c.args.size() == 2)
            out = FormatText(c.format, {c.args[0], c.args[1]});
        else if (c.args.size() == 1)
            out = FormatText(c.format, {c.args[0]});
        else
            out = FormatText(c.format, {});
        EXPECT_EQ(out, c.expected);
    }
}

TEST(ButtonFragments, FillActionThenCaption) {
    const std::string action = "href=\"javascript:external.Close();\"";
    // A caption that holds a tag text stays as given: nothing after it rescans it.
    const std::string caption = "<nobr>OK <TAG_BUTTON_ACTION/></nobr>";
    // The action is filled before the caption, so each button must equal the HTML built by
    // buildertest from the same action and caption.
    EXPECT_EQ(GreenButton(action, caption), buildertest::Green(action, caption));
    EXPECT_EQ(RedButton(action, caption), buildertest::Red(action, caption));
    EXPECT_EQ(DisabledButton(caption), buildertest::Disabled(caption));
}

TEST(HtmlEscape, OutsideTextBecomesText) {
    // The characters <, >, &, ' and " each become entities, while text without them, as on the
    // next line, comes back unchanged.
    EXPECT_EQ(HtmlEscape("<script>alert('x')</script> & \"q\""),
              "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;");
    EXPECT_EQ(HtmlEscape("Qelvari QX100 128GB"), "Qelvari QX100 128GB");
}

} // namespace
