/*
 * Tests how an option lookup reads a sectioned option file. A row of quoted model and revision
 * counts only under the bracketed tag that was asked for, only up to the next tag, and only when
 * both values match exactly. Options builds one such file with comments, blank lines, rows outside
 * any section and tag lines that carry extra text. OptionJunk feeds rows spoiled by length, NUL
 * bytes or quotes. OptionLocation and OptionTrace go through FirmwareUpdate, on the UpdateFolders
 * fixture, to see which folder's file each launch type reads and what the debug trace prints.
 */
#include "update/FirmwareUpdate.h"
#include "update/OptionFile.h"
#include "update/UpdateFolders.h"
#include "util/DebugTrace.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string Options(const std::string& eol) {
    // Every line, the last one included, ends with eol, so the same rows are tried with both line
    // ends. The file opens with a comment and a row that come before any tag, and the
    // [USE_MIXEDFFU] line carries a trailing comment.
    std::vector<std::string> lines{"; release options",
                                   R"("Qelvari QX700","R0700000")",
                                   "[NOTSUPPORTFFU_PASSWORDLOCK]",
                                   R"("Qelvari QX100 128GB","R0100000")",
                                   "",
                                   "[STOP_EXPRESSCACHE]",
                                   R"("Qelvari QX200 256GB","R0300000")",
                                   "[USE_MIXEDFFU] ; mixed download",
                                   R"(  "Qelvari QX300 512GB" , "R0400000" )",
                                   R"(;"Qelvari QX400","R0100000")",
                                   "[NO_FW_CHECK]",
                                   "  ",
                                   "",
                                   "[OTHER]",
                                   R"("Qelvari QX500","R0500000")"};
    std::string text;
    for (const std::string& line : lines)
        text += line + eol;
    return text;
}

// One lookup. why labels a failing case, and set is the expected result: 1 when the pair is listed
// under tag, 0 otherwise.
struct OptionCase {
    const char* why;
    std::string tag;
    std::string model;
    std::string revision;
    int set;
};

class OptionLookup : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionLookup, ComparesOnlyTheTagsRows) {
    const OptionCase& c = GetParam();
    SCOPED_TRACE(c.why);
    for (const char* eol : {"\r\n", "\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        // Both line ends must give the same answer. For example, the QX200 row sits under
        // [STOP_EXPRESSCACHE], so asking for it under [USE_MIXEDFFU] gives 0 even though the pair
        // is in the file.
        EXPECT_EQ(IsOptionSetText(Options(eol), c.tag, c.model, c.revision), c.set);
    }
}

// The cases pin down the rules. The model is compared with its case, and the revision must match
// whole. Rows commented out with a semicolon count for nothing, and a section ends at the next
// tag. A tag is still recognised with text after it on its line. An empty section gives 0 even for
// a drive with a blank model and revision, so blank lines are not rows.
INSTANTIATE_TEST_SUITE_P(
    Rows, OptionLookup,
    ::testing::Values(
        OptionCase{"listed", "[NOTSUPPORTFFU_PASSWORDLOCK]", "Qelvari QX100 128GB", "R0100000", 1},
        OptionCase{"other revision", "[NOTSUPPORTFFU_PASSWORDLOCK]", "Qelvari QX100 128GB",
                   "R0100001", 0},
        OptionCase{"model case", "[NOTSUPPORTFFU_PASSWORDLOCK]", "qelvari qx100 128gb", "R0100000",
                   0},
        OptionCase{"listed under another tag", "[USE_MIXEDFFU]", "Qelvari QX200 256GB", "R0300000",
                   0},
        OptionCase{"own tag", "[STOP_EXPRESSCACHE]", "Qelvari QX200 256GB", "R0300000", 1},
        OptionCase{"tag line with more text", "[USE_MIXEDFFU]", "Qelvari QX300 512GB", "R0400000",
                   1},
        OptionCase{"comment row", "[USE_MIXEDFFU]", "Qelvari QX400", "R0100000", 0},
        OptionCase{"row of a later section", "[USE_MIXEDFFU]", "Qelvari QX500", "R0500000", 0},
        OptionCase{"row before any section", "[USE_MIXEDFFU]", "Qelvari QX700", "R0700000", 0},
        OptionCase{"empty section", "[NO_FW_CHECK]", "Qelvari QX100 128GB", "R0100000", 0},
        OptionCase{"empty section, blank drive", "[NO_FW_CHECK]", "", "", 0}));

struct OptionJunkCase {
    const char* why;
    std::string model;
    std::string revision;
    int set;
};

class OptionJunk : public ::testing::TestWithParam<OptionJunkCase> {};

TEST_P(OptionJunk, NeverMatchesAWrongRow) {
    const OptionJunkCase& c = GetParam();
    SCOPED_TRACE(c.why);
    // A different tag padded to 1110 characters. QB comes after it and gives 0, so an overlong tag
    // line still closes the [USE_MIXEDFFU] section.
    std::string longTag = "[LONG_TAG]" + std::string(1100, 'x');
    std::string tailRow = R"("Qelvari QC","R0300000",)";
    // The first 1023 characters hold QC's row and a trailing comma, and QD's row starts at
    // character 1023. Neither pair may match, so such a line is dropped rather than read by its
    // head or its tail.
    tailRow += std::string(1023 - tailRow.size(), ' ') + R"("Qelvari QD","R0400000")";
    // QE's row ends in a NUL byte, 24 bytes with the NUL. QF's revision lacks its closing quote.
    // The last [USE_MIXEDFFU] line carries 1100 blanks but still opens a section in which QG is
    // found.
    std::string text = "[USE_MIXEDFFU]\r\n"
                       "\"Qelvari QA\",\"R0100000\"\r\n" +
                       tailRow + "\r\n" + std::string("\"Qelvari QE\",\"R0500000\"\0", 24) +
                       "\r\n" + "\"Qelvari QF\",\"R0600000\r\n" + longTag + "\r\n" +
                       "\"Qelvari QB\",\"R0200000\"\r\n"
                       "[USE_MIXEDFFU]" +
                       std::string(1100, ' ') + "\r\n\"Qelvari QG\",\"R0700000\"\r\n";
    EXPECT_EQ(IsOptionSetText(text, "[USE_MIXEDFFU]", c.model, c.revision), c.set);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OptionJunk,
    ::testing::Values(OptionJunkCase{"sound row", "Qelvari QA", "R0100000", 1},
                      OptionJunkCase{"head of a longer line", "Qelvari QC", "R0300000", 0},
                      OptionJunkCase{"tail of a longer line", "Qelvari QD", "R0400000", 0},
                      OptionJunkCase{"NUL byte", "Qelvari QE", "R0500000", 0},
                      OptionJunkCase{"unbalanced quote", "Qelvari QF", "R0600000", 0},
                      OptionJunkCase{"after a longer tag line", "Qelvari QB", "R0200000", 0},
                      OptionJunkCase{"after the tag with a long tail", "Qelvari QG", "R0700000",
                                     1}));

// inWorkFolder and inProgramFolder say which folders get an option file. set is the expected
// answer for QL, the drive listed only in the work folder's file.
struct OptionLocationCase {
    const char* why;
    int launchType;
    bool inWorkFolder;
    bool inProgramFolder;
    int set;
};

class OptionLocation : public UpdateFolders,
                       public ::testing::WithParamInterface<OptionLocationCase> {};

// The work folder lists the drive, the program folder does not.
TEST_P(OptionLocation, ReadsOneFileOfTheLaunch) {
    const OptionLocationCase& c = GetParam();
    SCOPED_TRACE(c.why);
    // The lookup reads the launch type from global state, so each case sets it before asking.
    g_UpdaterInfo.launch_type = c.launchType;
    if (c.inWorkFolder)
        Write(std::string(kTmp) + "QelUpdater.cfg", "[USE_MIXEDFFU]\r\n\"Qelvari QL\",\"R1\"\r\n");
    if (c.inProgramFolder)
        Write(std::string(kExe) + "QelUpdater.cfg", "[USE_MIXEDFFU]\r\n\"Qelvari QP\",\"R1\"\r\n");
    FirmwareUpdate update;
    EXPECT_EQ(update.IsOptionSet("[USE_MIXEDFFU]", "Qelvari QL", "R1"), c.set);
    // QP is found only in a test launch with the program folder's file present, and QL only in a
    // normal launch. Each launch therefore reads exactly one folder and never falls back to the
    // other.
    EXPECT_EQ(update.IsOptionSet("[USE_MIXEDFFU]", "Qelvari QP", "R1"),
              c.inProgramFolder && c.launchType == LAUNCH_TEST);
}

INSTANTIATE_TEST_SUITE_P(
    Launches, OptionLocation,
    ::testing::Values(OptionLocationCase{"normal", LAUNCH_NORMAL, true, true, 1},
                      OptionLocationCase{"normal, program folder only", LAUNCH_NORMAL, false, true,
                                         0},
                      OptionLocationCase{"test", LAUNCH_TEST, true, true, 0},
                      OptionLocationCase{"no option file", LAUNCH_NORMAL, false, false, 0}));

class OptionTrace : public UpdateFolders {};

TEST_F(OptionTrace, NamesTheFileAndEveryTokenOfTheSection) {
    g_UpdaterInfo.launch_type = LAUNCH_TEST;
    Write(std::string(kExe) + "QelUpdater.cfg",
          "[STOP_EXPRESSCACHE]\r\n\"Qelvari QS\",\"R2\"\r\n[USE_MIXEDFFU]\r\n \"Qelvari QP\" "
          ",R1,x\r\n");
    // Debug mode sends the trace to stderr, which is captured until GetCapturedStderr. It is
    // switched off again so later tests print nothing.
    SetDebugMode(true);
    ::testing::internal::CaptureStderr();
    FirmwareUpdate update;
    update.IsOptionSet("[USE_MIXEDFFU]", "Qelvari QP", "R1");
    std::string log = ::testing::internal::GetCapturedStderr();
    SetDebugMode(false);
    size_t at = 0;
    // These lines must appear in this order. First comes the path, ended by CR LF. Then each field
    // of the asked section's row follows, with blanks and quotes removed; the unquoted R1 and x
    // are included. Each search resumes where the previous line was found.
    for (const char* line :
         {"CFG path = C:\\prog\\QelUpdater.cfg\r\n", "Resulting token: Qelvari QP\n",
          "Resulting token: R1\n", "Resulting token: x\n"}) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\nin order in:\n" << log;
    }
    // The row under [STOP_EXPRESSCACHE] never shows up, so only the rows of the asked section are
    // split into tokens.
    EXPECT_EQ(log.find("Qelvari QS"), std::string::npos) << log;
}

} // namespace
