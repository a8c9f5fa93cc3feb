// The readers of bcdedit.exe's output and of the saved display order, on texts as the tool and a
// text-mode round trip leave them.
#include "boot/BcdeditText.h"

#include <gtest/gtest.h>

namespace {

// A well-formed entry identifier, used as-is in the listings and expected results below.
constexpr const char* kGuid = "{0e1c1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b}";

// The cases show that the identifier is taken only when a '}' follows the first '{'. A closing
// brace that comes first, an unclosed brace, or no brace at all gives an empty string.
TEST(BcdeditText, FirstIdentifierInBraces) {
    struct Case {
        std::string output;
        std::string expected;
    };
    const std::string g = kGuid;
    const Case cases[] = {
        {"The entry was successfully copied to " + g + ".\r\n", g},
        {"The entry " + g + " was successfully created.\r\n", g},
        {"first {a} then {b}", "{a}"},
        {"An error occurred while attempting to reference the specified entry.\r\n", ""},
        {"}" + g, ""},
        {"closed} before {open}", ""},
        {"{never closed", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The trace names the input of a failing case, since every case shares one EXPECT line.
        SCOPED_TRACE(c.output);
        EXPECT_EQ(FirstIdentifier(c.output), c.expected);
    }
}

TEST(BcdeditText, SectionsRunFromUnderlineToUnderline) {
    // The listing has the shape of bcdedit /enum output, with CR LF line ends and a dashed
    // underline under each title.
    const std::string listing = std::string("\r\nWindows Boot Manager\r\n--------------------\r\n"
                                            "identifier              {bootmgr}\r\n"
                                            "description             Windows Boot Manager\r\n"
                                            "\r\nReal-mode Boot Sector\r\n---------------------\r\n"
                                            "identifier              ") +
                                kGuid +
                                "  \r\n"
                                "device                  partition=C:\r\n"
                                "path                    \\grldr.mbr\r\n"
                                "description             Qelvari ZOD Urizavu\r\n";
    auto sections = ListingSections(listing);
    // There are three sections: the text before the first underline, then one for each underlined
    // title. Each section's "other" holds the title line that follows it, with its '\r' kept
    // because lines are split on line feeds.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].other, "Windows Boot Manager\r");
    EXPECT_EQ(sections[1].identifier, "{bootmgr}");
    EXPECT_EQ(sections[1].description, "Windows Boot Manager");
    EXPECT_EQ(sections[1].other, "Real-mode Boot Sector\r") << "the next title closes it";
    // The two spaces and the '\r' after the identifier are not part of the field, while titles
    // keep their '\r'.
    EXPECT_EQ(sections[2].identifier, kGuid);
    EXPECT_EQ(sections[2].device, "partition=C:");
    EXPECT_EQ(sections[2].path, "\\grldr.mbr");
    EXPECT_EQ(sections[2].description, "Qelvari ZOD Urizavu");
    EXPECT_EQ(sections[2].other, "") << "nothing follows the last section";

    EXPECT_EQ(FindIdentifierByDescription(listing, "Qelvari ZOD Urizavu"), kGuid);
    EXPECT_EQ(FindIdentifierByDescription(listing, "Windows Boot Manager"), "{bootmgr}");
    // Matching is exact and case-sensitive, so a different case or a prefix of the description
    // finds nothing.
    EXPECT_EQ(FindIdentifierByDescription(listing, "qelvari zod urizavu"), "");
    EXPECT_EQ(FindIdentifierByDescription(listing, "Qelvari ZOD"), "");
    // A carriage return ends a line's value, even one inside it.
    EXPECT_EQ(FindIdentifierByDescription("identifier {a}\r{b}\r\ndescription Qelvari ZOD "
                                          "Urizavu\r(old)\r\n",
                                          "Qelvari ZOD Urizavu"),
              "{a}");
    // A description before any identifier line of its section names nothing.
    EXPECT_EQ(FindIdentifierByDescription("---\r\ndescription Qelvari ZOD Urizavu\r\n"
                                          "identifier {x}\r\n",
                                          "Qelvari ZOD Urizavu"),
              "");
}

// ReadSavedDisplayOrder turns a saved "/enum {fwbootmgr}" text into one bcdedit command. It
// returns Nothing when no closing line follows the list and Invalid when displayorder names no
// identifier.
TEST(BcdeditText, SavedDisplayOrder) {
    const std::string head = "\r\nFirmware Boot Manager\r\n---------------------\r\n"
                             "identifier              {fwbootmgr}\r\n";
    const std::string order = "displayorder            {bootmgr}\r\n"
                              "                        {a1}\r\n"
                              "\t{b2}   \r\n";
    struct Case {
        const char* name;
        std::string saved;
        SavedDisplayOrder::Kind kind;
        std::string command;
    };
    // Every identifier is followed by a space, so the expected command ends in one.
    const std::string restore = "bcdedit.exe /set {fwbootmgr} displayorder {bootmgr} {a1} {b2} ";
    // The 8191 limit works per line. An identifier past it on the displayorder line makes the
    // order Invalid, while a continuation line past it is simply left out, giving a command with
    // {bootmgr} alone.
    const Case cases[] = {
        {"CR LF lines, then timeout", head + order + "timeout                 2\r\n",
         SavedDisplayOrder::Command, restore},
        {"LF lines", "displayorder            {bootmgr}\n    {a1}\n    {b2}\ntimeout 2\n",
         SavedDisplayOrder::Command, restore},
        {"an empty line ends the list", head + order + "\r\n", SavedDisplayOrder::Command, restore},
        {"a carriage return inside a line ends it",
         "displayorder {bootmgr}\r{x}\r\n  {a1}\r\r\n\t{b2}\r{c3}\ntimeout 2\n",
         SavedDisplayOrder::Command, restore},
        {"identifiers are the last lines", head + order, SavedDisplayOrder::Nothing, ""},
        {"no display order", head + "timeout                 2\r\n", SavedDisplayOrder::Nothing,
         ""},
        {"nothing saved", "", SavedDisplayOrder::Nothing, ""},
        {"display order without identifier", head + "displayorder\r\ntimeout 2\r\n",
         SavedDisplayOrder::Invalid, ""},
        {"identifier past the first 8191 characters",
         "displayorder" + std::string(8200, ' ') + "{bootmgr}\r\ntimeout 2\r\n",
         SavedDisplayOrder::Invalid, ""},
        {"a continuation past 8191 characters is no identifier",
         "displayorder {bootmgr}\r\n" + std::string(8191, ' ') + "{a1}\r\ntimeout 2\r\n",
         SavedDisplayOrder::Command, "bcdedit.exe /set {fwbootmgr} displayorder {bootmgr} "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedDisplayOrder read = ReadSavedDisplayOrder(c.saved);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.command, c.command);
        // No case may leave a carriage return in the command, whatever line ends the saved text
        // used.
        EXPECT_EQ(read.command.find('\r'), std::string::npos);
    }
}

} // namespace
