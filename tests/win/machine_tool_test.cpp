// The machine tool, run as a process: create from the default or a given profile, replace a
// machine, and show.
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

TEST(MachineTool, CreateRefusesAMachineUnlessToldToReplaceItWhole) {
    qzutest::TempFolder folder;
    std::string machine = folder.path + "/m";
    ASSERT_EQ(qzutest::RunProcess({kTool, "create", machine}, {}).exitCode, 0);
    // What runs of the default machine left: a letter, new firmware, events.
    qzutest::WriteHostFile(machine + "/state/letters.json", R"({"G": "volumes/C"})");
    qzutest::WriteHostFile(machine + "/state/drives.json",
                           R"({"QX5A19000123": {"revision": "R0900000", "pending": ""}})");
    qzutest::WriteHostFile(machine + "/state/events.jsonl", "{\"kind\":\"old run\"}\n");
    std::string oldProfile = qzutest::ReadHostFile(machine + "/machine.json");
    qzutest::WriteHostFile(folder.path + "/p.json", qzutest::BaseProfile().dump());

    auto refused = qzutest::RunProcess({kTool, "create", machine, folder.path + "/p.json"}, {});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "qzu-machine: " + machine +
                               " holds a machine already; create --replace replaces it whole\n");
    EXPECT_EQ(qzutest::ReadHostFile(machine + "/machine.json"), oldProfile);
    auto show = qzutest::RunProcess({kTool, "show", machine}, {});
    EXPECT_NE(show.out.find("firmware R0900000"), std::string::npos) << show.out;

    auto replaced =
        qzutest::RunProcess({kTool, "create", "--replace", machine, folder.path + "/p.json"}, {});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    show = qzutest::RunProcess({kTool, "show", machine}, {});
    EXPECT_EQ(show.err, "");
    EXPECT_NE(show.out.find("Machine test"), std::string::npos) << show.out;
    for (const char* gone : {"G: ->", "Qelvari QX500", "old run", "R0900000"})
        EXPECT_EQ(show.out.find(gone), std::string::npos) << gone << "\n" << show.out;
}

TEST(MachineTool, ShowsTheEventsOfARun) {
    qzutest::TestMachine machine(qzutest::BaseProfile());
    auto run = qzutest::RunProcess({QZU_PROGRAM_FILE}, {"QZU_HEADLESS=1"});
    auto show = qzutest::RunProcess({kTool, "show", machine.folder}, {});
    EXPECT_NE(show.out.find("This application does not contain firmware update files."),
              std::string::npos)
        << show.out;
}

TEST(MachineTool, ShowsDisksAndServicesAsTheToolsLeftThem) {
    auto profile = qzutest::BaseProfile();
    profile["services"] = {{"ExpressCache", "running"}};
    profile["disks"][0]["partitions"].push_back({{"kind", "cache"}, {"sectors", 2048}});
    qzutest::TestMachine machine(profile);
    auto show = qzutest::RunProcess({kTool, "show", machine.folder}, {});
    EXPECT_NE(show.out.find("  ExpressCache             running\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("    cache"), std::string::npos) << show.out;

    qzutest::WriteHostFile(machine.Host("C:\\Temp\\s.txt"),
                           "select disk 0\nselect part 3\ndelete part\n");
    ASSERT_EQ(
        qzutest::RunProcess({QZU_PROGRAM_DIR "/system32/diskpart.exe", "/s", "C:\\Temp\\s.txt"}, {})
            .exitCode,
        0);
    ASSERT_EQ(qzutest::RunProcess({QZU_PROGRAM_DIR "/system32/net.exe", "stop", "ExpressCache"}, {})
                  .exitCode,
              0);
    show = qzutest::RunProcess({kTool, "show", machine.folder}, {});
    EXPECT_NE(show.out.find("  ExpressCache             stopped\n"), std::string::npos) << show.out;
    EXPECT_EQ(show.out.find("    cache"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("    basic    NTFS   C:"), std::string::npos) << show.out;
}

} // namespace
