/*
 * Checks the registry helpers on a TestMachine whose registry state another process can read.
 * RunOnce values are written, read back and removed; writing is refused without administrator
 * rights; a value stored without its terminating zero still reads whole. Missing keys or values
 * read as an empty string.
 */
#include "support/TestMachine.h"
#include "util/Registry.h"
#include "win/machine/machine.h"
#include "win/machine/registry_store.h"

#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;
const char* const kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The read uses a lowercase name and still finds the value; the second removal gives 1 because the
// value is already gone.
TEST(Registry, RunOnceCommandsSurviveARestart) {
    TestMachine machine;
    EXPECT_EQ(SetRunOnceCommand("QelvariZODUrizavu", "Z:\\prog\\qelvari-zod-urizavu.exe -ICLEAN"),
              0);
    // Another process sees the value in the machine's state.
    auto show = qzutest::RunProcess({QZU_PROGRAM_DIR "/qzu-machine", "show", machine.folder}, {});
    EXPECT_NE(show.out.find("QelvariZODUrizavu = \"Z:\\prog\\qelvari-zod-urizavu.exe -ICLEAN\""),
              std::string::npos)
        << show.out;
    ASSERT_EQ(win::machine::Open(), "");
    EXPECT_EQ(RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE, kRunOnce, "qelvarizodurizavu"),
              "Z:\\prog\\qelvari-zod-urizavu.exe -ICLEAN");
    EXPECT_EQ(RegRemoveStringKey(win::HKEY_LOCAL_MACHINE, kRunOnce, "QelvariZODUrizavu"), 0);
    EXPECT_EQ(RegRemoveStringKey(win::HKEY_LOCAL_MACHINE, kRunOnce, "QelvariZODUrizavu"), 1);
    EXPECT_EQ(RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE, kRunOnce, "QelvariZODUrizavu"), "");
}

// Without administrator rights the write gives 110, and removing the value that was never written
// gives 1.
TEST(Registry, WritingNeedsAnAdministrator) {
    auto profile = qzutest::BaseProfile();
    profile["user"]["administrator"] = false;
    TestMachine machine(profile);
    EXPECT_EQ(SetRunOnceCommand("ExpressCache", "eccmd -rebuild"), 110);
    EXPECT_EQ(RegRemoveStringKey(win::HKEY_LOCAL_MACHINE, kRunOnce, "ExpressCache"), 1);
}

TEST(Registry, MissingKeyOrValueReadsEmpty) {
    TestMachine machine;
    EXPECT_EQ(RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Nobody", "x"), "");
    EXPECT_EQ(RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE, kRunOnce, "absent"), "");
    EXPECT_EQ(SetRunOnceCommand("ok", "cmd"), 0);
}

TEST(Registry, ValueWithoutItsZeroIsTerminated) {
    TestMachine machine;
    std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kRunOnce;
    // Type 1 data written without a trailing zero is still read back as the whole text.
    ASSERT_TRUE(win::machine::registry::SetValue(key, "Raw", {1, "no zero"}));
    EXPECT_EQ(RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE, kRunOnce, "Raw"), "no zero");
}

} // namespace
