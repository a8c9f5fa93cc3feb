// The machine tool, run as a process: create from the default or a given profile, and show.
#include "support/TestMachine.h"

#include <gtest/gtest.h>

namespace {

const std::string kTool = QZU_PROGRAM_DIR "/qzu-machine";

TEST(MachineTool, CreatesTheDefaultMachineAndShowsIt) {
    qzutest::TempFolder folder;
    std::string machine = folder.path + "/m";
    auto create = qzutest::RunProcess({kTool, "create", machine}, {});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    auto show = qzutest::RunProcess({kTool, "show", machine}, {});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    for (const char* expected :
         {"Windows 6.1 build 7601 Service Pack 1", "(administrator)", "  C: -> ", "  Z: -> /",
          "PhysicalDrive0 gpt sata", "usb removable", "Qelvari QX500 256GB", "firmware R0100000",
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer]", "svcVersion = \"11.",
          "Event log:"})
        EXPECT_NE(show.out.find(expected), std::string::npos) << expected << "\n" << show.out;
}

TEST(MachineTool, RefusesABrokenProfileWithOneLine) {
    qzutest::TempFolder folder;
    auto profile = qzutest::BaseProfile();
    profile["user"]["administrator"] = "yes";
    qzutest::WriteHostFile(folder.path + "/p.json", profile.dump());
    auto create =
        qzutest::RunProcess({kTool, "create", folder.path + "/m", folder.path + "/p.json"}, {});
    EXPECT_EQ(create.exitCode, 1);
    EXPECT_EQ(create.err, "qzu-machine: " + folder.path +
                              "/m/machine.json: field 'user.administrator': "
                              "expected true or false\n");
    EXPECT_FALSE(qzutest::HostExists(folder.path + "/m/machine.json"));
}

TEST(MachineTool, ShowsTheEventsOfARun) {
    qzutest::TestMachine machine(qzutest::BaseProfile());
    auto run = qzutest::RunProcess({QZU_PROGRAM_FILE}, {"QZU_HEADLESS=1"});
    auto show = qzutest::RunProcess({kTool, "show", machine.folder}, {});
    EXPECT_NE(show.out.find("This application does not contain firmware update files."),
              std::string::npos)
        << show.out;
}

} // namespace
