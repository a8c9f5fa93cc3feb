// The packed demo release run as a process: it unpacks its payload and loads its engine, and
// leaves nothing behind.
#include "support/TestMachine.h"

#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

const std::string kRelease = QZU_PROGRAM_DIR "/qelvari-zod-urizavu-demo";
// The work folder the release unpacks into; file names are appended to it directly, so it keeps
// its trailing backslash.
const std::string kWork = "C:\\Temp\\QelvariZODUrizavu\\";

bool Has(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
}

const char* const kAnotherCopyRuns = "An instance of Qelvari ZOD Urizavu is already running.";

TEST(Release, UnpacksItsPayloadAndLoadsTheEngine) {
    TestMachine machine;
    // -DEBUG turns on the trace whose standard error lines every check below reads.
    qzutest::ProgramRun started({kRelease, "-DEBUG"}, {"QZU_HEADLESS=1"});
    auto run = qzutest::EndOnceWindowIsUp(started);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(machine.MessageBoxTexts().empty());
    EXPECT_TRUE(Has(run.err, "extractDataFiles()\n")) << run.err;
    EXPECT_TRUE(Has(run.err, "CFG : " + kWork + "QelUpdater.cfg\n"));
    EXPECT_TRUE(Has(run.err, "Pro : " + kWork + "qelupdater.PRO\n"));
    // The expected path has two backslashes before update.flu, since kWork already ends in one.
    EXPECT_TRUE(Has(run.err, "FLUF : " + kWork + "\\update.flu\n"));
    EXPECT_TRUE(Has(run.err, "Engine - LoadEngine: Succeeded to load library.\n"));
    EXPECT_TRUE(Has(run.err, "call DoModal\n"));
    // Every unpacked file, the engine included, is gone once the run ends, while the work folder
    // itself remains.
    for (const char* name : {"QelUpdater.cfg", "qelupdater.PRO", "update.flu", "engine.dll"})
        EXPECT_FALSE(qzutest::HostExists(machine.Host(kWork + name))) << name;
    EXPECT_TRUE(qzutest::HostExists(machine.Host(kWork)));
}

// Two starts at the same moment: the one that finds the other running ends having written and
// loaded nothing, so neither can load a library the other is still writing.
TEST(Release, TwoStartsAtOnceLeaveTheWorkFolderToOne) {
    // Three rounds, each on a fresh test machine, since which copy gives way depends on timing.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        TestMachine machine;
        qzutest::ProgramRun a({kRelease, "-DEBUG"}, {"QZU_HEADLESS=1"});
        qzutest::ProgramRun b({kRelease, "-DEBUG"}, {"QZU_HEADLESS=1"});
        auto ended = [&] {
            return Has(a.Output().err, kAnotherCopyRuns) || Has(b.Output().err, kAnotherCopyRuns);
        };
        // Reads both outputs in turns of 25 until either reports the other running, giving up
        // after 600 turns.
        for (int i = 0; i < 600 && !ended(); ++i) {
            a.ReadSome(25);
            b.ReadSome(25);
        }
        ASSERT_TRUE(ended()) << a.Output().err << b.Output().err;
        bool aEnds = Has(a.Output().err, kAnotherCopyRuns);
        // The copy that printed the message is the loser, whichever was started first; the other
        // must reach its window.
        qzutest::ProgramRun& loser = aEnds ? a : b;
        qzutest::ProgramRun& winner = aEnds ? b : a;
        auto lost = loser.Finish();
        auto won = qzutest::EndOnceWindowIsUp(winner);
        EXPECT_EQ(lost.exitCode, 0);
        // The loser must end before loading the engine or opening the window, so it never touches
        // the files the winner writes.
        EXPECT_FALSE(Has(lost.err, "LoadEngine")) << lost.err;
        EXPECT_FALSE(Has(lost.err, "call DoModal")) << lost.err;
        EXPECT_EQ(won.exitCode, 0);
        EXPECT_TRUE(Has(won.err, "Engine - LoadEngine: Succeeded to load library.\n")) << won.err;
        EXPECT_TRUE(Has(won.err, "DoModal() end retcode = 18")) << won.err;
        EXPECT_TRUE(machine.MessageBoxTexts().empty());
        for (const char* name : {"QelUpdater.cfg", "qelupdater.PRO", "update.flu", "engine.dll"})
            EXPECT_FALSE(qzutest::HostExists(machine.Host(kWork + name))) << name;
    }
}

TEST(Release, TestModeUnpacksNothing) {
    TestMachine machine;
    qzutest::ProgramRun started({kRelease, "-DEBUG", "-TEST"}, {"QZU_HEADLESS=1"});
    auto run = qzutest::EndOnceWindowIsUp(started);
    EXPECT_EQ(run.exitCode, 0);
    // -TEST skips extraction, so neither the unpack trace nor a config path appears, yet the
    // engine still loads.
    EXPECT_FALSE(Has(run.err, "extractDataFiles()"));
    EXPECT_FALSE(Has(run.err, "CFG : "));
    EXPECT_TRUE(Has(run.err, "Engine - LoadEngine: Succeeded to load library.\n"));
    EXPECT_TRUE(machine.MessageBoxTexts().empty());
}

} // namespace
