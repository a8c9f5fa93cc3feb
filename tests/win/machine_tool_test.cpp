// The machine tool, run as a process: create from the default or a given profile, replace a
// machine, show, plug and unplug drives.
#include "support/TestMachine.h"
#include "util/Registry.h"
#include "win/machine/device_events.h"

#include <gtest/gtest.h>

namespace {

// Same tool path as in the state tests; each file's anonymous namespace keeps the two definitions
// apart.
const std::string kTool = QZU_PROGRAM_DIR "/qzu-machine";

// A machine created with no profile gets the default one. show must print its Windows version, the
// administrator user, letters C: and Z:, the disks and drives, the drive firmware, a registry key
// with its version value, and the event log heading. Each is checked as a substring, so the layout
// around it may change.
TEST(MachineTool, CreatesTheDefaultMachineAndShowsIt) {
    // The machine folder m does not exist before create runs.
    qzutest::TempFolder folder;
    std::string machine = folder.path + "/m";
    auto create = qzutest::RunProcess({kTool, "create", machine}, {});
    // The test stops here on failure, since showing a machine that was never created has nothing
    // to check; the tool's error text is printed.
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

// administrator is set to the text "yes" where true or false is needed. create must exit 1 with
// one line naming the profile path and the field path, and must leave no machine.json behind.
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

// create over an existing machine must refuse without --replace and change nothing. With
// --replace, both the profile and the state left by earlier runs are replaced.
TEST(MachineTool, CreateRefusesAMachineUnlessToldToReplaceItWhole) {
    qzutest::TempFolder folder;
    std::string machine = folder.path + "/m";
    ASSERT_EQ(qzutest::RunProcess({kTool, "create", machine}, {}).exitCode, 0);
    // What runs of the default machine left: a letter, new firmware, events.
    qzutest::WriteHostFile(machine + "/state/letters.json", R"({"G": "volumes/C"})");
    // QX5A19000123 is the default drive that holds C:, as a later test's unplug refusal shows;
    // revision R0900000 here lets show prove whether this state survived.
    qzutest::WriteHostFile(machine + "/state/drives.json",
                           R"({"QX5A19000123": {"revision": "R0900000", "pending": ""}})");
    qzutest::WriteHostFile(machine + "/state/events.jsonl", "{\"kind\":\"old run\"}\n");
    // Kept to prove that the refused create left machine.json byte for byte as it was.
    std::string oldProfile = qzutest::ReadHostFile(machine + "/machine.json");
    // A different profile, so after the replace show must name its machine and no longer list the
    // default drive model.
    qzutest::WriteHostFile(folder.path + "/p.json", qzutest::BaseProfile().dump());

    auto refused = qzutest::RunProcess({kTool, "create", machine, folder.path + "/p.json"}, {});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "qzu-machine: " + machine +
                               " holds a machine already; create --replace replaces it whole\n");
    EXPECT_EQ(qzutest::ReadHostFile(machine + "/machine.json"), oldProfile);
    auto show = qzutest::RunProcess({kTool, "show", machine}, {});
    // The refused create also left the state alone: the firmware written above is still shown.
    EXPECT_NE(show.out.find("firmware R0900000"), std::string::npos) << show.out;

    auto replaced =
        qzutest::RunProcess({kTool, "create", "--replace", machine, folder.path + "/p.json"}, {});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    show = qzutest::RunProcess({kTool, "show", machine}, {});
    EXPECT_EQ(show.err, "");
    EXPECT_NE(show.out.find("Machine test"), std::string::npos) << show.out;
    // After --replace none of the old state shows: not letter G, not the default drive, not the
    // old event, not the old firmware.
    for (const char* gone : {"G: ->", "Qelvari QX500", "old run", "R0900000"})
        EXPECT_EQ(show.out.find(gone), std::string::npos) << gone << "\n" << show.out;
}

// Runs the main program headless on a base-profile machine; the message it logs must appear in
// show's event log, so events written by one process are read back by another.
TEST(MachineTool, ShowsTheEventsOfARun) {
    qzutest::TestMachine machine(qzutest::BaseProfile());
    auto run = qzutest::RunProcess({QZU_PROGRAM_FILE}, {"QZU_HEADLESS=1"});
    auto show = qzutest::RunProcess({kTool, "show", machine.folder}, {});
    EXPECT_NE(show.out.find("This application does not contain firmware update files."),
              std::string::npos)
        << show.out;
}

// Changes the boot store with bcdedit, letters and disks with diskpart, and RunOnce through the
// registry helper, then checks that show prints each section. The diskpart script uses CRLF line
// ends, which must not reach show's output.
TEST(MachineTool, ShowsTheBootStoreTheEfiLetterAndRunOnce) {
    auto profile = qzutest::BaseProfile();
    // Adds disk 1, MBR with no partitions, which the diskpart script then takes offline.
    profile["disks"].push_back(
        {{"number", 1}, {"style", "mbr"}, {"partitions", nlohmann::json::array()}});
    qzutest::TestMachine machine(profile);
    // bcdedit copies the boot manager entry with a new description; its output is kept to check
    // the success message at the end.
    std::string id = qzutest::RunProcess({QZU_PROGRAM_DIR "/system32/bcdedit.exe", "/copy",
                                          "{bootmgr}", "/d", "Qelvari ZOD Urizavu"},
                                         {})
                         .out;
    // The script gives letter B: to partition 1 of disk 0, which show then lists under the EFI
    // system partition, and takes disk 1 offline.
    qzutest::WriteHostFile(machine.Host("C:\\Temp\\s.txt"),
                           "select disk 0\r\nselect part 1\r\nassign letter=B\r\n"
                           "select disk 1\r\noffline disk\r\n");
    ASSERT_EQ(
        qzutest::RunProcess({QZU_PROGRAM_DIR "/system32/diskpart.exe", "/s", "C:\\Temp\\s.txt"}, {})
            .exitCode,
        0);
    // This check expects SetRunOnceCommand to return 0. The command carries its own quotes, and
    // show prints them as they are inside the outer quotes.
    ASSERT_EQ(SetRunOnceCommand("QelvariZODUrizavu", "\"C:\\Program Files\\q.exe\" -ICLEAN"), 0);

    auto show = qzutest::RunProcess({kTool, "show", machine.folder}, {});
    EXPECT_EQ(show.err, "");
    for (const char* expected :
         {"PhysicalDrive1 mbr sata offline",
          "\nEFI system partition:\n  PhysicalDrive0 partition 1: B:\n",
          "\nBoot store:\n  Firmware Boot Manager\n  ---------------------\n"
          "  identifier              {fwbootmgr}\n",
          "  description             Qelvari ZOD Urizavu\n",
          "\nRunOnce values:\n  QelvariZODUrizavu = \"\"C:\\Program Files\\q.exe\" -ICLEAN\"\n"})
        EXPECT_NE(show.out.find(expected), std::string::npos) << expected << "\n" << show.out;
    // No carriage return may reach the output, even though the script used CRLF.
    EXPECT_EQ(show.out.find('\r'), std::string::npos);
    EXPECT_NE(id.find("successfully copied"), std::string::npos) << id;
}

// A drive given as inline JSON with no number and no bus; the plug test expects it to become
// PhysicalDrive5 on sata.
const std::string kNewDrive = R"({"model": "Qelvari QX500 1TB", "serial": "QX5D20000999",
                                  "revision": "R0100000", "sectors": 2000409264})";

// Reads every device change record of the machine, starting at offset 0, and fails the calling
// test if ReadDeviceChanges reports any error. offset and errors are passed by reference; only
// errors is checked here.
std::vector<win::machine::DeviceChangeRecord> Announced(const std::string& machine) {
    uint64_t offset = 0;
    std::vector<std::string> errors;
    auto records = win::machine::ReadDeviceChanges(
        machine + "/state/" + win::machine::kDeviceEventsFile, offset, errors);
    EXPECT_TRUE(errors.empty());
    return records;
}

// Plugs a drive given inline, plugs a USB stick given as a file path, and unplugs a default drive.
// show must list the new drives as PhysicalDrive5 and 6, and the device event file must hold three
// records in that order.
TEST(MachineTool, PlugsAndUnplugsDrivesAndTellsRunningPrograms) {
    qzutest::TempFolder folder;
    std::string machine = folder.path + "/m";
    ASSERT_EQ(qzutest::RunProcess({kTool, "create", machine}, {}).exitCode, 0);
    // The drive argument may be inline JSON, as here, or a file path, as below.
    auto plug = qzutest::RunProcess({kTool, "plug", machine, kNewDrive}, {});
    ASSERT_EQ(plug.exitCode, 0) << plug.err;
    EXPECT_EQ(plug.out, "plugged QX5D20000999\n");
    // A stick from a file, on the USB bus.
    qzutest::WriteHostFile(folder.path + "/stick.json",
                           R"({"model": "Qelvari QX300 64GB", "serial": "QX3E21000001",
                               "revision": "R0100000", "sectors": 125045424, "bus": "usb"})");
    plug = qzutest::RunProcess({kTool, "plug", machine, folder.path + "/stick.json"}, {});
    ASSERT_EQ(plug.exitCode, 0) << plug.err;
    // Per the checks below, QX5B19000456 is the default machine's 512GB drive on PhysicalDrive1.
    auto unplug = qzutest::RunProcess({kTool, "unplug", machine, "QX5B19000456"}, {});
    ASSERT_EQ(unplug.exitCode, 0) << unplug.err;

    auto show = qzutest::RunProcess({kTool, "show", machine}, {});
    EXPECT_EQ(show.err, "");
    for (const char* expected :
         {"PhysicalDrive5 raw sata, 2000409264 sectors", "PhysicalDrive6 raw usb removable",
          "Qelvari QX500 1TB            QX5D20000999     PhysicalDrive5  firmware R0100000",
          "QX3E21000001     PhysicalDrive6", "\"kind\":\"drive_plugged\"",
          "\"kind\":\"drive_unplugged\"", "Qelvari QX500 256GB"})
        EXPECT_NE(show.out.find(expected), std::string::npos) << expected << "\n" << show.out;
    // The 512GB drive went with its disk and the disk's volume D:.
    for (const char* gone : {"QX5B19000456     PhysicalDrive1", "PhysicalDrive1 ", "D: ->"})
        EXPECT_EQ(show.out.find(gone), std::string::npos) << gone << "\n" << show.out;

    // One record per plug or unplug, in order: two arrivals, then the removal. Each interface name
    // holds the bus, then the model with blanks turned to underscores, the revision, the serial
    // and the drive number; for the first drive the number is 5.
    auto records = Announced(machine);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].change, win::machine::DeviceChange::Arrival);
    EXPECT_EQ(records[0].interfaceName, "\\\\?\\IDE#DiskQelvari_QX500_1TB_R0100000#"
                                        "5&QX5D20000999&0&5.0.0#"
                                        "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
    // rfind with position 0 equals 0 only when the name starts with the prefix, so the rest of the
    // name is left unchecked.
    EXPECT_EQ(records[1].interfaceName.rfind("\\\\?\\USBSTOR#Disk&Ven_&Prod_Qelvari_QX300_64GB", 0),
              0u)
        << records[1].interfaceName;
    EXPECT_EQ(records[2].change, win::machine::DeviceChange::Removal);
    EXPECT_EQ(records[2].interfaceName.rfind("\\\\?\\IDE#DiskQelvari_QX500_512GB_R0200000#", 0), 0u)
        << records[2].interfaceName;
}

// Eight bad plug and unplug calls must each exit 1 with a message that starts with the expected
// text, leaving attached.json and the device event log exactly as the one good plug left them.
TEST(MachineTool, PlugAndUnplugRefuseWhatCannotBeAndChangeNothing) {
    qzutest::TempFolder folder;
    std::string machine = folder.path + "/m";
    ASSERT_EQ(qzutest::RunProcess({kTool, "create", machine}, {}).exitCode, 0);
    // One good plug first, so attached.json exists and the event log holds exactly one record to
    // compare against.
    ASSERT_EQ(qzutest::RunProcess({kTool, "plug", machine, kNewDrive}, {}).exitCode, 0);
    std::string attached = qzutest::ReadHostFile(machine + "/state/attached.json");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"plug", kNewDrive}, "a drive with serial QX5D20000999 is attached already"},
        {{"plug", R"({"model": "Qelvari QX500 1TB", "revision": "R1", "sectors": 1})"},
         "drive: field 'serial': missing"},
        {{"plug", R"({"model": "M", "serial": "S", "revision": "R1", "sectors": 1,
                      "number": 3})"},
         "PhysicalDrive3 is attached already"},
        {{"plug", R"({"model": "M", "serial": "S", "revision": "R1", "sectors": 1, "bus": 1})"},
         "drive: field 'bus': expected a text such as sata or usb"},
        {{"plug", "{not json"}, "{not json: not valid JSON"},
        {{"plug", folder.path + "/missing.json"}, "cannot read " + folder.path + "/missing.json"},
        {{"unplug", "QX0000000000"}, "no drive with serial QX0000000000 is attached"},
        {{"unplug", "QX5A19000123"},
         "the drive with serial QX5A19000123 holds the Windows volume C: and cannot be "
         "unplugged while Windows runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto run = qzutest::RunProcess({kTool, c.args[0], machine, c.args[1]}, {});
        EXPECT_EQ(run.exitCode, 1);
        // Prefix match only, so a message may carry more detail after the expected text.
        EXPECT_EQ(run.err.rfind("qzu-machine: " + c.err, 0), 0u) << run.err;
        EXPECT_EQ(qzutest::ReadHostFile(machine + "/state/attached.json"), attached);
        // Still only the arrival from the setup plug: a refused call announces nothing.
        EXPECT_EQ(Announced(machine).size(), 1u);
    }
}

// attached.json holds one good drive and one whose model is a number, three disks numbered 5 (the
// first with an unknown style, the third repeating a number), and an unknown member cables. show
// reports each bad part on its own line and keeps the rest.
TEST(MachineTool, DamagedAttachedEntriesAreReportedAndLeftOut) {
    qzutest::TempFolder folder;
    std::string machine = folder.path + "/m";
    ASSERT_EQ(qzutest::RunProcess({kTool, "create", machine}, {}).exitCode, 0);
    qzutest::WriteHostFile(machine + "/state/attached.json", R"({
        "drives": [{"model": "Qelvari QX500 1TB", "serial": "QX5D20000999",
                    "revision": "R0100000", "sectors": 2000409264, "number": 5},
                   {"model": 5, "serial": "QX0", "revision": "R1", "sectors": 1}],
        "disks": [{"number": 5, "style": "tape"}, {"number": 5, "style": "raw"},
                  {"number": 5, "style": "raw"}],
        "cables": []})");
    auto show = qzutest::RunProcess({kTool, "show", machine}, {});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    std::string file = machine + "/state/attached.json: ";
    // The reports come in this order: the unknown member, then disks, then drives, each with its
    // index. disks[1] is kept because disks[0] was dropped, which makes it the first valid use of
    // number 5.
    EXPECT_EQ(show.err, file + "cables: unknown member; ignored\n" + file +
                            "disks[0]: field 'style': must be one of gpt, mbr, raw; ignored\n" +
                            file + "disks[2]: field 'number': used twice; ignored\n" + file +
                            "drives[1]: field 'model': expected a text; ignored\n");
    EXPECT_NE(show.out.find("QX5D20000999     PhysicalDrive5"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("PhysicalDrive5 raw sata"), std::string::npos) << show.out;
    // Once attached.json has a disks list, the profile's disks are not shown, so PhysicalDrive0 is
    // absent.
    EXPECT_EQ(show.out.find("PhysicalDrive0"), std::string::npos) << "the state's disks only";
    // A plug over the damaged file keeps it as attached.json.damaged and saves what was good.
    auto plug =
        qzutest::RunProcess({kTool, "plug", machine,
                             R"({"model": "M", "serial": "S", "revision": "R1", "sectors": 1})"},
                            {});
    ASSERT_EQ(plug.exitCode, 0) << plug.err;
    EXPECT_TRUE(qzutest::HostExists(machine + "/state/attached.json.damaged"));
    show = qzutest::RunProcess({kTool, "show", machine}, {});
    // The rewritten attached.json holds only the good entries, so the next show reports nothing.
    EXPECT_EQ(show.err, "");
    // The state's disks are all the machine has: the first free number is 0.
    EXPECT_NE(show.out.find("PhysicalDrive0 raw sata, 1 sectors"), std::string::npos) << show.out;
}

// Starts with a running ExpressCache service and an added cache partition. After diskpart deletes
// partition 3 of disk 0 and net stop stops the service, show must print the stopped service and no
// cache partition, while C: remains.
TEST(MachineTool, ShowsDisksAndServicesAsTheToolsLeftThem) {
    auto profile = qzutest::BaseProfile();
    profile["services"] = {{"ExpressCache", "running"}};
    // Appends a cache partition of 2048 sectors to disk 0.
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
