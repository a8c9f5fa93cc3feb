// The result file between the update image and the clean-up start: written and read back, its
// shape checked, and the verdict the clean-up start draws from it and the drive's revision now.
#include "boot/CleanupResult.h"
#include "boot/UpdateResultText.h"

#include <gtest/gtest.h>

namespace {

// A well-formed result: the header line, then one key=value line for each of the five fields.
const std::string kSound = "qelvari-update-result 1\n"
                           "drive=QX5A19000123\n"
                           "old=R0100000\n"
                           "sent=R0200000\n"
                           "outcome=power-cycle\n"
                           "reason=the drive runs R0200000 after the next power cycle\n";

TEST(UpdateResultText, WrittenResultsReadBackWithOneFieldPerLine) {
    BootUpdateResult written{"QX5A19000123", "R0100000", "R0200000", BootUpdateOutcome::Refused,
                             "image is not for\nQelvari\r QX300"};
    std::string text = FormatBootUpdateResult(written);
    std::string error;
    auto read = ParseBootUpdateResult(text, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->drive, "QX5A19000123");
    EXPECT_EQ(read->oldRevision, "R0100000");
    EXPECT_EQ(read->sentRevision, "R0200000");
    EXPECT_EQ(read->outcome, BootUpdateOutcome::Refused);
    EXPECT_EQ(read->reason, "image is not for Qelvari  QX300");

    read = ParseBootUpdateResult(kSound, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->outcome, BootUpdateOutcome::PowerCycle);
    // The same text with CRLF line endings must also parse.
    std::string crlf;
    for (char c : kSound)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(ParseBootUpdateResult(crlf, error)) << error;
}

TEST(UpdateResultText, MisshapenFilesAreRefusedNamingTheFault) {
    // Replaces only the first occurrence of `from`, which must be present in kSound.
    auto replaced = [](const std::string& from, const std::string& to) {
        std::string text = kSound;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"", "empty"},
        {replaced("qelvari-update-result 1", "qelvari-update-result 2"),
         "line 1: expected \"qelvari-update-result 1\""},
        {replaced("sent=R0200000\n", ""), "field 'sent' missing"},
        {replaced("old=R0100000\n", "old=R0100000\nold=R0300000\n"),
         "line 4: field 'old' given twice"},
        {replaced("outcome=power-cycle", "outcome=done"), "field 'outcome': unknown code \"done\""},
        {replaced("reason=", "why="),
         "line 6: expected one of drive=, old=, sent=, outcome=, reason="},
        {replaced("drive=QX5A19000123", std::string("drive=QX5\0", 10)),
         "line 2: field 'drive' holds a control character"},
        {kSound + std::string(4096, '#'), "larger than 4096 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_FALSE(ParseBootUpdateResult(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(CleanupVerdict, TheDriveMustReportWhatTheImageSays) {
    auto result = [](BootUpdateOutcome outcome) {
        return BootUpdateResult{"QX5A19000123", "R0100000", "R0200000", outcome, "why"};
    };
    struct Case {
        const char* name;
        std::optional<BootUpdateResult> result;
        std::optional<std::string> running;
        CleanupVerdictKind kind;
        BootUpdateOutcome reason;
    };
    // Active counts only when the running revision equals the sent one. A pending power cycle
    // becomes Active once the drive already reports the sent revision, and PowerOff otherwise.
    const std::vector<Case> cases = {
        {"no result", std::nullopt, std::nullopt, CleanupVerdictKind::NoResult,
         BootUpdateOutcome::NoMenu},
        {"active and reported", result(BootUpdateOutcome::Active), "R0200000",
         CleanupVerdictKind::Active, BootUpdateOutcome::Active},
        {"active, old revision reported", result(BootUpdateOutcome::Active), "R0100000",
         CleanupVerdictKind::NotTaken, BootUpdateOutcome::Unchanged},
        {"active, drive gone", result(BootUpdateOutcome::Active), std::nullopt,
         CleanupVerdictKind::NotTaken, BootUpdateOutcome::NoDrive},
        {"pending", result(BootUpdateOutcome::PowerCycle), "R0100000", CleanupVerdictKind::PowerOff,
         BootUpdateOutcome::PowerCycle},
        {"pending, already switched off and on", result(BootUpdateOutcome::PowerCycle), "R0200000",
         CleanupVerdictKind::Active, BootUpdateOutcome::PowerCycle},
        {"locked", result(BootUpdateOutcome::Locked), "R0100000", CleanupVerdictKind::NotTaken,
         BootUpdateOutcome::Locked},
        {"menu missing", result(BootUpdateOutcome::NoMenu), std::nullopt,
         CleanupVerdictKind::NotTaken, BootUpdateOutcome::NoMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupVerdict v = JudgeBootUpdate(c.result, c.running);
        EXPECT_EQ(v.kind, c.kind);
        // The outcome is compared only for NotTaken, where it gives the reason.
        if (c.kind == CleanupVerdictKind::NotTaken) {
            EXPECT_EQ(v.outcome, c.reason);
        }
        // With no drive reported, the verdict's running revision is the empty string.
        EXPECT_EQ(v.running, c.running.value_or(""));
    }
}

} // namespace
