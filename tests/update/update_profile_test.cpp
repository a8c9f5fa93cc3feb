/*
 * Tests how the release profile is read. ReadConfigText finds a drive's row by exact model and
 * revision and hands back the new revision and the image name. ReadConfigFile and GetTargetDrives
 * choose the profile file by launch type. GetTargetDrivesText turns the vendor's rows into escaped
 * HTML table rows. Rows follow the field and line rules of ProfileFields, so junk lines must match
 * nothing while the sound row after them is still read.
 */
#include "update/UpdateFolders.h"
#include "update/UpdateProfile.h"
#include "util/DebugTrace.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A release profile as the payload carries it; `eol` ends every line.
std::string Profile(const std::string& eol) {
    // The lines include a section header, a comment, two rows of one model, a blank line, an empty
    // start revision, a commented row, a quoted comma and an unquoted row.
    std::vector<std::string> lines{
        "[QelUpdater Update Profile]",
        "; Qelvari QX100 family",
        R"("Qelvari QX100 128GB","R0100000","R0200000","R0200000.flu","qelupdater.exe","","S","QELVARI")",
        R"(  "Qelvari QX100 128GB" , "R0150000" , "R0200000" , "R0200000b.flu" ,"qelupdater.exe","","S","QELVARI")",
        "",
        R"("Qelvari QX200 256GB","","R0300000","R0300000.flu","qelupdater.exe","","S","QELVARI")",
        R"(;"Qelvari QC","","R0900000","c.flu")",
        R"("Qelvari QX300, 512GB","","R0400000","q.flu")",
        "Qelvari QX600 1TB,R0600000,R0700000",
        "[QelUpdater Update START]"};
    std::string text;
    for (const std::string& line : lines)
        text += line + eol;
    return text;
}

struct MatchCase {
    const char* why;
    std::string model;
    std::string revision;
    int found;
    std::string newRevision;
    std::string image;
};

class ReadProfile : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ReadProfile, MatchesExactlyWithEitherLineEnd) {
    const MatchCase& c = GetParam();
    SCOPED_TRACE(c.why);
    for (const char* eol : {"\r\n", "\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        // The outputs start as "stale", so each case proves they are written. When nothing
        // matches, they are cleared to empty.
        std::string newRevision = "stale", image = "stale";
        EXPECT_EQ(ReadConfigText(Profile(eol), c.model, c.revision, newRevision, image), c.found);
        EXPECT_EQ(newRevision, c.newRevision);
        EXPECT_EQ(image, c.image);
    }
}

// A row matches when the model is equal byte for byte and the drive's revision equals the start
// revision, equals the row's new revision, or the start revision is empty; the first matching row
// in file order wins. For example, QX600 at R0700000 matches its own new revision and, having no
// fourth field, gets an empty image. Rows that cannot be split, such as the one with a quoted
// comma, match nothing.
INSTANTIATE_TEST_SUITE_P(
    Drives, ReadProfile,
    ::testing::Values(
        MatchCase{"start revision", "Qelvari QX100 128GB", "R0100000", 1, "R0200000",
                  "R0200000.flu"},
        MatchCase{"later row of the same model", "Qelvari QX100 128GB", "R0150000", 1, "R0200000",
                  "R0200000b.flu"},
        MatchCase{"already at the new revision", "Qelvari QX100 128GB", "R0200000", 1, "R0200000",
                  "R0200000.flu"},
        MatchCase{"revision in no row", "Qelvari QX100 128GB", "R0099999", 0, "", ""},
        MatchCase{"empty start revision", "Qelvari QX200 256GB", "ANY", 1, "R0300000",
                  "R0300000.flu"},
        MatchCase{"model case", "qelvari QX100 128GB", "R0100000", 0, "", ""},
        MatchCase{"model with more text", "Qelvari QX100 128GB ", "R0100000", 0, "", ""},
        MatchCase{"model prefix", "Qelvari QX100", "R0100000", 0, "", ""},
        MatchCase{"comment row", "Qelvari QC", "R0100000", 0, "", ""},
        MatchCase{"comma in a quoted model", "Qelvari QX300, 512GB", "R0100000", 0, "", ""},
        MatchCase{"head of a quoted model", "Qelvari QX300", "R0100000", 0, "", ""},
        MatchCase{"unquoted last field", "Qelvari QX600 1TB", "R0700000", 1, "R0700000", ""}));

struct JunkCase {
    const char* why;
    std::string line;
    std::string model;
    std::string revision;
    int found;
};

class ProfileJunk : public ::testing::TestWithParam<JunkCase> {};

// Each junk line is followed by a sound row, which must still be read.
TEST_P(ProfileJunk, NeverMatchesAWrongRow) {
    const JunkCase& c = GetParam();
    SCOPED_TRACE(c.why);
    // The sound row has an empty start revision, so the second call finds it with any revision.
    // Finding it proves the junk line neither swallowed nor spoiled the line after it.
    std::string text = c.line + "\r\n\"Qelvari QOK\",\"\",\"R0500000\",\"ok.flu\"\r\n";
    std::string newRevision, image;
    EXPECT_EQ(ReadConfigText(text, c.model, c.revision, newRevision, image), c.found);
    EXPECT_EQ(ReadConfigText(text, "Qelvari QOK", "R1", newRevision, image), 1);
    EXPECT_EQ(image, "ok.flu");
}

// A line of `head` padded with blanks so that `tail` starts at character `at`.
std::string LineWithTailAt(const std::string& head, size_t at, const std::string& tail) {
    // at must be at least the length of head. tail then begins at index at.
    return head + std::string(at - head.size(), ' ') + tail;
}

const std::string kRowJ = R"("Qelvari QJ","","R0900000","j.flu")";

// With x at index 1022, the line is 1023 characters long and is read. Moving x to 1023 makes 1024
// characters, and the whole line is dropped, sound head included, as is a row starting at 1023.
// Unbalanced quotes and NUL bytes make a row match nothing. Invalid UTF-8 is compared byte by byte
// and never acts as a wildcard.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProfileJunk,
    ::testing::Values(
        JunkCase{"line of 1023 characters", LineWithTailAt(kRowJ + ",", 1022, "x"), "Qelvari QJ",
                 "R1", 1},
        JunkCase{"tail of a longer line", LineWithTailAt(R"("Filler",)", 1023, kRowJ), "Qelvari QJ",
                 "R1", 0},
        JunkCase{"head of a longer line", LineWithTailAt(kRowJ + ",", 1023, "x"), "Qelvari QJ",
                 "R1", 0},
        JunkCase{"unbalanced start revision", R"("Qelvari QU","R0100000,"R0200000","u.flu")",
                 "Qelvari QU", "R0300000", 0},
        JunkCase{"unterminated image name", R"("Qelvari QU","","R0200000","u.flu)", "Qelvari QU",
                 "R0100000", 0},
        JunkCase{"NUL after the fields", kRowJ + std::string("\0junk", 5), "Qelvari QJ", "R1", 0},
        JunkCase{"NUL in the model", std::string("\"Qelvari QJ\0x\",\"\",\"R2\"", 23), "Qelvari QJ",
                 "R1", 0},
        JunkCase{"invalid UTF-8 compared as bytes", "\"Qelvari Q\xff\xfe\",\"\",\"R2\"",
                 "Qelvari Q\xff\xfe", "R1", 1},
        JunkCase{"invalid UTF-8 is no wildcard", "\"Qelvari Q\xff\xfe\",\"\",\"R2\"", "Qelvari Q",
                 "R1", 0}));

struct LocationCase {
    const char* why;
    int launchType;
    const char* workProfile;    ///< null: no file in the work folder
    const char* programProfile; ///< null: no file in the program folder
    std::string newRevision;
};

class ProfileLocation : public UpdateFolders, public ::testing::WithParamInterface<LocationCase> {};

// A normal launch reads the work folder's profile and falls back to the program folder's only when
// the work file is missing. An empty work file counts as present, so nothing is found. A test
// launch reads only the program folder's profile.
TEST_P(ProfileLocation, PicksTheFileOfTheLaunch) {
    const LocationCase& c = GetParam();
    SCOPED_TRACE(c.why);
    g_UpdaterInfo.launch_type = c.launchType;
    if (c.workProfile)
        Write(std::string(kTmp) + "qelupdater.PRO", c.workProfile);
    if (c.programProfile)
        Write(std::string(kExe) + "qelupdater.PRO", c.programProfile);
    std::string newRevision, image;
    EXPECT_EQ(ReadConfigFile("Qelvari QL", "R1", newRevision, image),
              c.newRevision.empty() ? 0 : 1);
    EXPECT_EQ(newRevision, c.newRevision);
    // GetTargetDrives must choose the same file, giving rows exactly when a match was found.
    std::string rows = GetTargetDrives();
    EXPECT_EQ(rows.empty(), c.newRevision.empty()) << rows;
}

const char* const kWorkRow = R"("Qelvari QL","","R-WORK","w.flu")";
const char* const kProgramRow = R"("Qelvari QL","","R-PROGRAM","p.flu")";

INSTANTIATE_TEST_SUITE_P(
    Launches, ProfileLocation,
    ::testing::Values(LocationCase{"normal", LAUNCH_NORMAL, kWorkRow, kProgramRow, "R-WORK"},
                      LocationCase{"normal, program folder only", LAUNCH_NORMAL, nullptr,
                                   kProgramRow, "R-PROGRAM"},
                      LocationCase{"an empty profile is no missing one", LAUNCH_NORMAL, "",
                                   kProgramRow, ""},
                      LocationCase{"test", LAUNCH_TEST, kWorkRow, kProgramRow, "R-PROGRAM"},
                      LocationCase{"test, work folder only", LAUNCH_TEST, kWorkRow, nullptr, ""},
                      LocationCase{"no profile", LAUNCH_NORMAL, nullptr, nullptr, ""}));

// Lists only rows whose model contains the vendor's name in its exact case, wherever the name
// stands. Comment rows, the header line and other makers are skipped. An empty start revision
// shows as the ALL_FW_TITLE placeholder.
TEST(TargetDrives, ListTheMakersRowsInFileOrder) {
    EXPECT_EQ(GetTargetDrivesText("[QelUpdater Update Profile]\r\n"
                                  "\"Qelvari QX100 128GB\",\"R0100000\",\"R0200000\",\"a.flu\"\r\n"
                                  ";\"Qelvari QC\",\"R1\",\"R2\",\"c.flu\"\r\n"
                                  "\"Other Maker X1\",\"\",\"X2\",\"x.flu\"\r\n"
                                  "\"qelvari lower\",\"\",\"L2\",\"l.flu\"\r\n"
                                  "\r\n"
                                  "\"Drive by Qelvari\",\"\",\"R0300000\",\"b.flu\"\r\n"),
              "<tr><td class='tableModel'>Qelvari QX100 128GB</td>"
              "<td class='tableCurrentFW'>R0100000</td></tr>"
              "<tr><td class='tableModel'>Drive by Qelvari</td>"
              "<td class='tableCurrentFW'><ALL_FW_TITLE/></td></tr>");
}

// Model and start revision are HTML-escaped, so any markup in the profile, a copied placeholder
// included, shows as text. Only an empty start revision produces the real placeholder.
TEST(TargetDrives, ProfileTextsGoInAsText) {
    EXPECT_EQ(GetTargetDrivesText(
                  "\"Qelvari <img src=x onerror=alert(1)>\",\"R&<b>\",\"R2\",\"a.flu\"\r\n"
                  "\"Qelvari <ALL_FW_TITLE/>\",\"\",\"R2\",\"a.flu\"\r\n"),
              "<tr><td class='tableModel'>Qelvari &lt;img src=x onerror=alert(1)&gt;</td>"
              "<td class='tableCurrentFW'>R&amp;&lt;b&gt;</td></tr>"
              "<tr><td class='tableModel'>Qelvari &lt;ALL_FW_TITLE/&gt;</td>"
              "<td class='tableCurrentFW'><ALL_FW_TITLE/></td></tr>");
}

class ProfileTrace : public UpdateFolders {};

TEST_F(ProfileTrace, NamesTheFileAndTheRowAsRead) {
    g_UpdaterInfo.launch_type = LAUNCH_TEST;
    Write(std::string(kExe) + "qelupdater.PRO",
          "  \"Qelvari QX100 128GB\" , \"\" ,\"R0200000\",\"a.flu\"\r\n");
    SetDebugMode(true);
    ::testing::internal::CaptureStderr();
    std::string newRevision, image;
    ReadConfigFile("Qelvari QX100 128GB", "R0100000", newRevision, image);
    std::string log = ::testing::internal::GetCapturedStderr();
    SetDebugMode(false);
    size_t at = 0;
    // In order: the call with its arguments, the file chosen for a test launch, the matched row's
    // four cleaned fields joined by " - ", and the result. The empty start revision leaves two
    // blanks between dashes.
    for (const char* line :
         {"ReadConfigFile(Qelvari QX100 128GB, R0100000)\n",
          "CONFILG_FILE : C:\\prog\\qelupdater.PRO\n",
          "FOUND : Qelvari QX100 128GB -  - R0200000 - a.flu\n", "ReadConfigFile ret = 1\n"}) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\nin order in:\n" << log;
    }
}

} // namespace
