/*
 * Checks that the machine profile parser reports a spoiled profile as a single line naming the
 * file and the field path, and that the built-in default profile parses to the expected
 * workstation. Each BadProfile breaks one part of the valid base profile, and a parameterized test
 * runs every entry of kBadProfiles through ParseProfile. The last test starts the program with an
 * empty QZU_MACHINE under a temporary data folder and checks that a default machine's files appear
 * there.
 */
#include "support/TestMachine.h"
#include "win/machine/machine.h"
#include "win/machine/profile.h"

#include <gtest/gtest.h>

namespace {

// spoil edits a valid base profile in place. field is the path the error message must name.
struct BadProfile {
    const char* name;
    void (*spoil)(nlohmann::json& p);
    const char* field;
};

// Field paths use dots for object members and [i] for array elements. A registry key is written
// raw, backslashes included, as in "registry.HKEY_LOCAL_MACHINE\\X.v".
const BadProfile kBadProfiles[] = {
    {"MissingWindows", [](nlohmann::json& p) { p.erase("windows"); }, "windows"},
    {"MissingMajor", [](nlohmann::json& p) { p["windows"].erase("major"); }, "windows.major"},
    {"TextForNumber", [](nlohmann::json& p) { p["windows"]["minor"] = "one"; }, "windows.minor"},
    {"BadArchitecture", [](nlohmann::json& p) { p["windows"]["architecture"] = "arm"; },
     "windows.architecture"},
    {"MissingAdministrator", [](nlohmann::json& p) { p["user"].erase("administrator"); },
     "user.administrator"},
    {"BadLetter", [](nlohmann::json& p) { p["disks"][0]["partitions"][1]["letter"] = "CC"; },
     "disks[0].partitions[1].letter"},
    {"FolderOutside",
     [](nlohmann::json& p) { p["disks"][0]["partitions"][1]["folder"] = "../../etc"; },
     "disks[0].partitions[1].folder"},
    {"DriveWithoutSerial",
     [](nlohmann::json& p) {
         // This drive has model, revision and sectors, but no serial.
         p["drives"] = {{{"model", "Qelvari QX"}, {"revision", "R1"}, {"sectors", 1}}};
     },
     "drives[0].serial"},
    {"ModelTooLong",
     [](nlohmann::json& p) {
         // A model of 41 characters must be refused.
         p["drives"] = {{{"model", std::string(41, 'M')},
                         {"serial", "S"},
                         {"revision", "R1"},
                         {"sectors", 1}}};
     },
     "drives[0].model"},
    {"RegistryValueNotText",
     [](nlohmann::json& p) {
         // The registry value 3 is a number, where the parser expects text.
         p["registry"]["HKEY_LOCAL_MACHINE\\X"] = {{"v", 3}};
     },
     "registry.HKEY_LOCAL_MACHINE\\X.v"},
    {"ServiceStateUnknown",
     [](nlohmann::json& p) {
         p["services"] = {{"Spooler", "paused"}};
     },
     "services.Spooler"},
    {"ShutdownPrivilegeNotTrueOrFalse",
     [](nlohmann::json& p) {
         p["shutdown"] = {{"privilege", "no"}};
     },
     "shutdown.privilege"},
    {"ShutdownNotAnObject", [](nlohmann::json& p) { p["shutdown"] = "refuse"; }, "shutdown"},
    {"BootStoreWithoutEntries",
     [](nlohmann::json& p) { p["boot_store"] = nlohmann::json::object(); }, "boot_store.entries"},
    {"BootEntryWithoutIdentifier",
     [](nlohmann::json& p) {
         p["boot_store"] = {{"entries", {{{"type", "Windows Boot Manager"}}}}};
     },
     "boot_store.entries[0]"},
    {"BootListOfNames",
     [](nlohmann::json& p) {
         p["boot_store"] = {{"entries",
                             {{{"identifier", "{bootmgr}"},
                               {"type", "Windows Boot Manager"},
                               {"elements", {{"displayorder", {"bootmgr"}}}}}}}};
     },
     "boot_store.entries[0].elements.displayorder"},
    {"BcdeditFailureUnknown",
     [](nlohmann::json& p) {
         p["bcdedit"] = {{"fail", "crash"}};
     },
     "bcdedit.fail"},
    {"BcdeditNotStartingForOneCommand",
     [](nlohmann::json& p) {
         // fail "start" may not be restricted with "on" to one command.
         p["bcdedit"] = {{"fail", "start"}, {"on", "/copy"}};
     },
     "bcdedit.on"},
    {"DiskpartFailingOtherThanStalling",
     [](nlohmann::json& p) {
         p["diskpart"] = {{"fail", "exit"}};
     },
     "diskpart.fail"},
    {"DiskNumberTwice", [](nlohmann::json& p) { p["disks"].push_back(p["disks"][0]); },
     "disks[1].number"},
    {"NoEnvironment", [](nlohmann::json& p) { p.erase("environment"); }, "environment.TEMP"},
    {"MissingTemp", [](nlohmann::json& p) { p["environment"].erase("TEMP"); }, "environment.TEMP"},
    {"TempWithoutDrive", [](nlohmann::json& p) { p["environment"]["TEMP"] = "\\Temp"; },
     "environment.TEMP"},
    {"MissingSystemDrive", [](nlohmann::json& p) { p["environment"].erase("SystemDrive"); },
     "environment.SystemDrive"},
    {"SystemDriveIsAPath", [](nlohmann::json& p) { p["environment"]["SystemDrive"] = "C:\\"; },
     "environment.SystemDrive"},
};

class ProfileErrors : public ::testing::TestWithParam<BadProfile> {};

// Parsing must fail, and the error must start with "<path>: field '<field>': " and contain no
// newline.
TEST_P(ProfileErrors, NameTheFileAndTheField) {
    auto profile = qzutest::BaseProfile();
    GetParam().spoil(profile);
    std::string error;
    auto parsed = win::machine::ParseProfile(profile.dump(), "/m/machine.json", error);
    EXPECT_FALSE(parsed.has_value());
    // rfind(prefix, 0) == 0 tests whether the error starts with the prefix.
    EXPECT_EQ(error.rfind("/m/machine.json: field '" + std::string(GetParam().field) + "': ", 0),
              0u)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileErrors, ::testing::ValuesIn(kBadProfiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Profile, MalformedJsonIsOneLine) {
    std::string error;
    EXPECT_FALSE(win::machine::ParseProfile("{ \"windows\": ", "/m/machine.json", error));
    EXPECT_EQ(error.rfind("/m/machine.json: not valid JSON", 0), 0u) << error;
}

TEST(Profile, DefaultProfileIsTheWindows7Workstation) {
    std::string error;
    // The default profile must parse with no error. Its fields are then checked against a Windows
    // 6.1 workstation run by an administrator.
    auto p = win::machine::ParseProfile(win::machine::DefaultProfileText(), "default", error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->windows.major, 6u);
    EXPECT_EQ(p->windows.minor, 1u);
    EXPECT_EQ(p->windows.productType, 1);
    EXPECT_TRUE(p->administrator);
    EXPECT_EQ(
        p->registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer"]["svcVersion"]
            .get<std::string>()
            .substr(0, 3),
        "11.");
    ASSERT_FALSE(p->disks.empty());
    EXPECT_EQ(p->disks[0].style, "gpt");
    EXPECT_EQ(p->disks[0].partitions[0].kind, "efi");
    // Passes when at least one disk on the "usb" bus holds a FAT32 partition.
    bool usbFat32 = false;
    for (const auto& d : p->disks)
        for (const auto& part : d.partitions)
            usbFat32 |= d.bus == "usb" && part.filesystem == "FAT32";
    EXPECT_TRUE(usbFat32);
    // TEMP must start with "C:\".
    EXPECT_EQ(p->environment["TEMP"].rfind("C:\\", 0), 0u);
}

TEST(Machine, DefaultMachineIsCreatedOnFirstStart) {
    qzutest::TempFolder home;
    // The default machine is not the test's, so the run is ended by force once its window opens.
    qzutest::ProgramRun run({QZU_PROGRAM_FILE, "-TEST", "-DEBUG"},
                            {"QZU_HEADLESS=1", "QZU_MACHINE=", "XDG_DATA_HOME=" + home.path});
    // The run counts as started once stderr shows "call DoModal".
    EXPECT_TRUE(run.WaitForError("call DoModal")) << run.Output().err;
    // The default machine's folder under the data home must hold the profile, the registry state
    // and the user's Temp folder on C:.
    std::string folder = home.path + "/qelvari-zod-urizavu/machine";
    EXPECT_TRUE(qzutest::HostExists(folder + "/machine.json"));
    EXPECT_TRUE(qzutest::HostExists(folder + "/state/registry.json"));
    EXPECT_TRUE(qzutest::HostExists(folder + "/volumes/C/Users/user/AppData/Local/Temp"));
}

} // namespace
