// The packed demo release run as a process: it unpacks its payload and loads its engine, and
// leaves nothing behind.
#include "support/TestMachine.h"

#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

const std::string kRelease = QZU_PROGRAM_DIR "/qelvari-zod-urizavu-demo";
const std::string kWork = "C:\\Temp\\QelvariZODUrizavu\\";

bool Has(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
}

TEST(Release, UnpacksItsPayloadAndLoadsTheEngine) {
    TestMachine machine;
    qzutest::ProgramRun started({kRelease, "-DEBUG"}, {"QZU_HEADLESS=1"});
    auto run = qzutest::EndOnceWindowIsUp(started);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(machine.MessageBoxTexts().empty());
    EXPECT_TRUE(Has(run.err, "extractDataFiles()\n")) << run.err;
    EXPECT_TRUE(Has(run.err, "CFG : " + kWork + "QelUpdater.cfg\n"));
    EXPECT_TRUE(Has(run.err, "Pro : " + kWork + "qelupdater.PRO\n"));
    EXPECT_TRUE(Has(run.err, "FLUF : " + kWork + "\\update.flu\n"));
    EXPECT_TRUE(Has(run.err, "Engine - LoadEngine: Succeeded to load library.\n"));
    EXPECT_TRUE(Has(run.err, "call DoModal\n"));
    for (const char* name : {"QelUpdater.cfg", "qelupdater.PRO", "update.flu", "engine.dll"})
        EXPECT_FALSE(qzutest::HostExists(machine.Host(kWork + name))) << name;
    EXPECT_TRUE(qzutest::HostExists(machine.Host(kWork)));
}

TEST(Release, TestModeUnpacksNothing) {
    TestMachine machine;
    qzutest::ProgramRun started({kRelease, "-DEBUG", "-TEST"}, {"QZU_HEADLESS=1"});
    auto run = qzutest::EndOnceWindowIsUp(started);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(Has(run.err, "extractDataFiles()"));
    EXPECT_FALSE(Has(run.err, "CFG : "));
    EXPECT_TRUE(Has(run.err, "Engine - LoadEngine: Succeeded to load library.\n"));
    EXPECT_TRUE(machine.MessageBoxTexts().empty());
}

} // namespace
