// The "bcdedit.exe" stand-in of the machine's System32 folder: the machine's boot store listed in
// the Windows layout and changed by the commands the boot-time update runs; refusals change
// nothing; every command is in the event log; a profile can make the tool fail.
#include "support/BootStore.h"
#include "util/Launchers.h"
#include "win/machine/boot_store.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using qzutest::kDefaultLoader;
using qzutest::kFirmwareNetwork;
using qzutest::kFirmwareUsb;
using qzutest::TestMachine;

constexpr const char* kDone = "The operation completed successfully.\r\n";

qzutest::ProcessResult Bcdedit(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{QZU_PROGRAM_DIR "/system32/bcdedit.exe"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return qzutest::RunProcess(argv, {});
}

// The firmware listing is compared whole. Each further value of displayorder goes on its own line,
// indented 24 blanks so it lines up under the first value: {bootmgr}, then the two firmware
// applications, then timeout 2.
TEST(BcdeditTool, ListsTheStoreInTheWindowsLayout) {
    TestMachine machine;
    auto firmware = Bcdedit({"/enum", "{fwbootmgr}"});
    EXPECT_EQ(firmware.exitCode, 0);
    EXPECT_EQ(firmware.out, std::string("\r\nFirmware Boot Manager\r\n"
                                        "---------------------\r\n"
                                        "identifier              {fwbootmgr}\r\n"
                                        "displayorder            {bootmgr}\r\n"
                                        "                        ") +
                                kFirmwareUsb + "\r\n                        " + kFirmwareNetwork +
                                "\r\ntimeout                 2\r\n");

    auto active = Bcdedit({"/enum"});
    EXPECT_EQ(active.exitCode, 0);
    // rfind with a start position of 0 can only match at position 0, so this checks that the
    // active listing begins with the boot manager section, blank line first.
    EXPECT_EQ(active.out.rfind("\r\nWindows Boot Manager\r\n--------------------\r\n"
                               "identifier              {bootmgr}\r\n"
                               "device                  partition=\\Device\\HarddiskVolume1\r\n"
                               "path                    \\EFI\\Microsoft\\Boot\\bootmgfw.efi\r\n"
                               "description             Windows Boot Manager\r\n",
                               0),
              0u)
        << active.out;
    // These loader lines are only searched for, so their places in the output are not pinned here.
    // {current} appears both as the default and in the display order.
    for (const char* said :
         {"default                 {current}\r\n", "displayorder            {current}\r\n",
          "\r\n\r\nWindows Boot Loader\r\n-------------------\r\n"
          "identifier              {current}\r\n",
          "path                    \\Windows\\system32\\winload.efi\r\n"})
        EXPECT_NE(active.out.find(said), std::string::npos) << said << "\n" << active.out;
    // A plain /enum lists only active entries, so no firmware section may appear.
    EXPECT_EQ(active.out.find("Firmware"), std::string::npos) << "firmware entries are not active";

    // /enum ALL lists every entry. The regex collects each title, a line directly followed by a
    // line of dashes, in the order the tool prints them.
    auto all = Bcdedit({"/enum", "ALL"});
    std::vector<std::string> titles;
    std::regex title("([^\r\n]+)\r\n-+\r\n");
    for (std::sregex_iterator it(all.out.begin(), all.out.end(), title), end; it != end; ++it)
        titles.push_back((*it)[1]);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Firmware Boot Manager", "Windows Boot Manager",
                                        "Firmware Application (101fffff)",
                                        "Firmware Application (101fffff)", "Windows Boot Loader"}))
        << all.out;
    // kDefaultLoader and "{CURRENT}", in capitals, must give identical listings. The alias
    // resolves to the default loader and is matched regardless of case.
    EXPECT_EQ(Bcdedit({"/enum", kDefaultLoader}).out, Bcdedit({"/enum", "{CURRENT}"}).out);
}

// On the legacy profile the store has no {fwbootmgr} at all. The loader lives on partition=C: and
// is winload.exe, and asking for the missing entry fails with exit code 1 and the two-line
// message.
TEST(BcdeditTool, ALegacyMachineHasNoFirmwareBootManager) {
    TestMachine machine(qzutest::LegacyProfile());
    auto all = Bcdedit({"/enum", "all"});
    EXPECT_EQ(all.out.find("Firmware"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("device                  partition=C:\r\n"), std::string::npos);
    EXPECT_NE(all.out.find("\\Windows\\system32\\winload.exe"), std::string::npos);
    auto firmware = Bcdedit({"/enum", "{fwbootmgr}"});
    EXPECT_EQ(firmware.exitCode, 1);
    EXPECT_EQ(firmware.out, "An error occurred while attempting to reference the specified "
                            "entry.\r\nThe system cannot find the file specified.\r\n");
}

TEST(BcdeditTool, CopiesAFirmwareEntryAndPutsItFirst) {
    TestMachine machine;
    // As the program starts it: one command line, the description quoted.
    std::string copied = RunAndCapture("bcdedit.exe /copy {bootmgr} /d \"Qelvari ZOD Urizavu\"");
    // The new identifier is taken from the tool's own output. If it is empty, nothing was found,
    // and the ASSERT stops the test because every later command needs it.
    std::string id = qzutest::FirstNewIdentifier(copied);
    ASSERT_FALSE(id.empty()) << copied;
    EXPECT_EQ(copied, "The entry was successfully copied to " + id + ".\r\n");
    // RunAndCapture takes one command line, so the backslashes of the path go through the
    // command-line splitting unquoted.
    EXPECT_EQ(RunAndCapture("bcdedit.exe /set " + id + " path \\EFI\\Boot\\shim.efi"), kDone);
    // Setting displayorder with two values replaces the whole list. Afterwards only the copy and
    // {bootmgr} remain, and the firmware applications are dropped, as the next check shows timeout
    // right after {bootmgr}.
    EXPECT_EQ(RunAndCapture("bcdedit.exe /set {fwbootmgr} displayorder " + id + " {bootmgr}"),
              kDone);

    std::string order = Bcdedit({"/enum", "{fwbootmgr}"}).out;
    EXPECT_NE(order.find("displayorder            " + id +
                         "\r\n                        {bootmgr}\r\ntimeout"),
              std::string::npos)
        << order;
    // The copy keeps the boot manager type and device of {bootmgr}. It takes the path set above
    // and the description given with /d.
    std::string entry = Bcdedit({"/enum", id}).out;
    for (const std::string& line :
         {"\r\nWindows Boot Manager\r\n--------------------\r\nidentifier              " + id,
          std::string("path                    \\EFI\\Boot\\shim.efi\r\n"),
          std::string("description             Qelvari ZOD Urizavu\r\n"),
          std::string("device                  partition=\\Device\\HarddiskVolume1\r\n")})
        EXPECT_NE(entry.find(line), std::string::npos) << line << "\n" << entry;

    // Deleting the copy takes it out of the display order too.
    EXPECT_EQ(Bcdedit({"/delete", id}).out, kDone);
    // After the delete, {bootmgr} is the only value left, directly followed by the timeout line.
    EXPECT_NE(Bcdedit({"/enum", "{fwbootmgr}"})
                  .out.find("displayorder            {bootmgr}\r\n"
                            "timeout"),
              std::string::npos);
    EXPECT_EQ(Bcdedit({"/enum", "all"}).out.find("Qelvari"), std::string::npos);

    // Each logged bcdedit event is turned into "command: result", in the order the commands ran.
    std::vector<std::string> commands;
    for (const auto& e : machine.Events("bcdedit"))
        commands.push_back(e["command"].get<std::string>() + ": " + e["result"].get<std::string>());
    // The quotes around the description are gone in the log. The tool split them off into one
    // argument, and the log joins the arguments with blanks.
    EXPECT_EQ(commands[0], "/copy {bootmgr} /d Qelvari ZOD Urizavu: ok");
    EXPECT_EQ(commands[2], "/set {fwbootmgr} displayorder " + id + " {bootmgr}: ok");
    // Eight commands ran in this order: copy, set path, set displayorder, enum {fwbootmgr}, enum
    // id, delete, enum {fwbootmgr}, enum all. That puts the delete at index 5.
    ASSERT_EQ(commands.size(), 8u);
    EXPECT_EQ(commands[5], "/delete " + id + ": ok");
}

TEST(BcdeditTool, CreatesABootSectorEntryForTheNextStartOnly) {
    TestMachine machine(qzutest::LegacyProfile());
    auto created = Bcdedit({"/create", "/d", "Qelvari ZOD Urizavu", "/application", "bootsector"});
    std::string id = qzutest::FirstNewIdentifier(created.out);
    ASSERT_FALSE(id.empty()) << created.out;
    EXPECT_EQ(created.out, "The entry " + id + " was successfully created.\r\n");
    EXPECT_EQ(Bcdedit({"/set", id, "device", "partition=C:"}).out, kDone);
    EXPECT_EQ(Bcdedit({"/set", id, "path", "\\grldr.mbr"}).out, kDone);
    // /addfirst on an entry already in the sequence moves it to the front and does not add it
    // twice. Traced: [id], then [{current}, id], then [id, {current}].
    EXPECT_EQ(Bcdedit({"/bootsequence", id, "/addfirst"}).out, kDone);
    EXPECT_EQ(Bcdedit({"/bootsequence", kDefaultLoader, "/addfirst"}).out, kDone);
    EXPECT_EQ(Bcdedit({"/bootsequence", id, "/addfirst"}).out, kDone);

    std::string all = Bcdedit({"/enum", "all"}).out;
    // The default loader is printed as {current} in the sequence, and the second value is indented
    // to the value column.
    EXPECT_NE(
        all.find("bootsequence            " + id + "\r\n                        {current}\r\n"),
        std::string::npos)
        << all;
    std::string section = "\r\nReal-mode Boot Sector\r\n---------------------\r\n"
                          "identifier              " +
                          id +
                          "\r\ndevice                  partition=C:\r\n"
                          "path                    \\grldr.mbr\r\n"
                          "description             Qelvari ZOD Urizavu\r\n";
    // std::min keeps the start position from going below zero when the output is shorter than the
    // expected section. The comparison therefore just fails instead of throwing.
    EXPECT_EQ(all.substr(all.size() - std::min(all.size(), section.size())), section)
        << "a new entry comes last, with exactly these lines";
    // A plain /enum leaves the entry out because it is not in any display order.
    EXPECT_EQ(Bcdedit({"/enum"}).out.find("identifier              " + id), std::string::npos)
        << "an entry only in the boot sequence is not active";
}

TEST(BcdeditTool, RefusalsChangeNothing) {
    TestMachine machine;
    // The full listing taken before the refusals; after them it must be byte for byte the same.
    std::string before = Bcdedit({"/enum", "all"}).out;
    const char* reference = "An error occurred while attempting to reference the specified entry.";
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    // The cases cover several kinds of refusal. An identifier or value with a trailing carriage
    // return is not trimmed, so it names no entry. An unknown element and wrong value counts are
    // refused. Well-known entries cannot be deleted, /copy needs /d, and osloader is not accepted
    // by /create. /create also needs /d, and an unknown /enum type and an unknown switch are
    // refused.
    const Case cases[] = {
        {{"/set", "{12345678-1234-4234-8234-123456789abc}", "path", "\\x"}, reference},
        {{"/set", "{bootmgr}\r", "path", "\\x"}, reference},
        {{"/set", "{fwbootmgr}", "displayorder", "{bootmgr}\r"}, reference},
        {{"/set", "{bootmgr}", "colour", "blue"},
         "The element data type specified is not "
         "recognized"},
        {{"/set", "{bootmgr}", "path"}, "The parameter is incorrect."},
        {{"/set", "{bootmgr}", "path", "\\a", "\\b"}, "The parameter is incorrect."},
        {{"/delete", "{bootmgr}"}, "well-known entry"},
        {{"/delete", "{current}"}, "well-known entry"},
        {{"/copy", "{nothing}", "/d", "x"}, reference},
        {{"/copy", "{bootmgr}"}, "The parameter is incorrect."},
        {{"/create", "/d", "x", "/application", "osloader"}, "The application type"},
        {{"/create", "/application", "bootsector"}, "The parameter is incorrect."},
        {{"/bootsequence", "{nothing}", "/addfirst"}, reference},
        {{"/enum", "firmware"}, "The specified type is not valid"},
        {{"/export", "C:\\bcd"}, "Invalid command line switch: /export"},
    };
    for (const Case& c : cases) {
        std::string line;
        // The arguments are joined with blanks only so that SCOPED_TRACE names the failing case.
        for (const auto& a : c.arguments)
            line += a + " ";
        SCOPED_TRACE(line);
        auto run = Bcdedit(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        // No refusal may print a success line next to its error text.
        EXPECT_EQ(run.out.find("successfully"), std::string::npos) << run.out;
    }
    EXPECT_EQ(Bcdedit({"/enum", "all"}).out, before);
    auto events = machine.Events("bcdedit");
    // One event per case plus the two "/enum all" runs around them, so refusals are logged too.
    ASSERT_EQ(events.size(), std::size(cases) + 2);
    // events[0] is the first /enum all, so events[1] is the first case. Its "said" holds the error
    // line without its line break.
    EXPECT_EQ(events[1]["result"], "failed");
    EXPECT_EQ(events[1]["said"], reference);
}

TEST(BcdeditTool, FailsAsTheProfileSays) {
    struct Case {
        const char* name;
        nlohmann::json failure;
        // Says whether a "/enum {fwbootmgr}" run afterwards still lists the firmware boot manager.
        bool enumerates; // "/enum {fwbootmgr}" still works
        // The exact text the copy command must print; it is empty when the tool prints nothing.
        const char* copyPrints;
    };
    // A failure holds its kind under "fail" and may restrict it with "on". "/COPY" in capitals
    // still matches the /copy command. The last case has no failure and instead makes the user a
    // non-administrator.
    const Case cases[] = {
        {"error on /copy",
         {{"fail", "error"}, {"on", "/COPY"}},
         true,
         "The boot configuration data store could not be opened.\r\nThe requested system "
         "device cannot be found.\r\n"},
        {"exit on every command", {{"fail", "exit"}}, false, ""},
        {"not started", {{"fail", "start"}}, false, ""},
        {"no administrator", nullptr, false,
         "The boot configuration data store could not be opened.\r\nAccess is denied.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = qzutest::BaseProfile();
        // A null failure picks the non-administrator case; every other case sets the profile's
        // bcdedit failure.
        if (c.failure.is_null())
            profile["user"]["administrator"] = false;
        else
            profile["bcdedit"] = c.failure;
        TestMachine machine(profile);
        EXPECT_EQ(RunAndCapture("bcdedit.exe /copy {bootmgr} /d \"Qelvari ZOD Urizavu\""),
                  c.copyPrints);
        // Here the tool is named without ".exe" and must still be found.
        EXPECT_EQ(RunAndCapture("bcdedit /enum {fwbootmgr}")
                          .find("identifier              "
                                "{fwbootmgr}") != std::string::npos,
                  c.enumerates);
        // The store is read directly through the machine's boot store functions, not through the
        // tool, so this check still works when the tool cannot run. None of the failures may have
        // stored the copy.
        std::string all = win::machine::BootListing(
            win::machine::ReadBootStore(*win::machine::Current()),
            win::machine::AllBootEntries(win::machine::ReadBootStore(*win::machine::Current())));
        EXPECT_EQ(all.find("Qelvari"), std::string::npos);
        bool started = RunHidden("bcdedit /enum", nullptr) != 0;
        // The result of RunHidden is taken to be non-zero exactly when the tool started. Only the
        // "not started" case may give zero.
        EXPECT_EQ(started, std::string(c.name) != "not started");
        // When the tool starts, the copy and both enumerations are logged, failed or not, which
        // makes three events. A tool that never starts logs nothing.
        EXPECT_EQ(machine.Events("bcdedit").size(), started ? 3u : 0u);
    }
}

TEST(BcdeditTool, StartsFromTheProfileStoreAndSurvivesADamagedState) {
    auto profile = qzutest::BaseProfile();
    // The profile's store holds a single boot manager entry, and the listing must show it with no
    // default machine entries.
    profile["boot_store"] = {
        {"entries",
         {{{"identifier", "{bootmgr}"},
           {"type", "Windows Boot Manager"},
           {"elements",
            {{"description", "Windows Boot Manager"}, {"displayorder", {"{bootmgr}"}}}}}}}};
    TestMachine machine(profile);
    std::string fromProfile = Bcdedit({"/enum", "all"}).out;
    EXPECT_EQ(fromProfile, "\r\nWindows Boot Manager\r\n--------------------\r\n"
                           "identifier              {bootmgr}\r\n"
                           "description             Windows Boot Manager\r\n"
                           "displayorder            {bootmgr}\r\n");

    // A damaged entry is reported and left out; the rest of the store stays.
    auto stored = nlohmann::json::parse(R"({"entries": [
        {"identifier": "{bootmgr}", "type": "Windows Boot Manager",
         "elements": {"description": "Kept", "path": 7}},
        {"identifier": "no braces", "type": "Windows Boot Loader"}]})");
    // Writing the state file by hand replaces the store the tool reads on its next run.
    qzutest::WriteHostFile(machine.folder + "/state/bootstore.json", stored.dump());
    auto run = Bcdedit({"/enum", "all"});
    // Entry 0 stays without its path, because 7 is not text. Entry 1 is dropped whole because its
    // identifier has no braces.
    EXPECT_EQ(run.out, "\r\nWindows Boot Manager\r\n--------------------\r\n"
                       "identifier              {bootmgr}\r\n"
                       "description             Kept\r\n");
    // Each problem goes to standard error, naming the file and the JSON path of the bad value.
    EXPECT_NE(run.err.find("bootstore.json: entries[0].elements.path: expected a text"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("bootstore.json: entries[1]: 'identifier'"), std::string::npos)
        << run.err;

    // A file that is no store at all reads as the profile's.
    qzutest::WriteHostFile(machine.folder + "/state/bootstore.json", "{\"entries\": [");
    EXPECT_EQ(Bcdedit({"/enum", "all"}).out, fromProfile);
    // The first change after a damaged read keeps the unreadable file beside the store with a
    // ".damaged" suffix. It then stores the profile's store with the new timeout.
    EXPECT_EQ(Bcdedit({"/set", "{bootmgr}", "timeout", "5"}).out, kDone);
    EXPECT_TRUE(qzutest::HostExists(machine.folder + "/state/bootstore.json.damaged"));
    EXPECT_NE(Bcdedit({"/enum", "all"}).out.find("timeout                 5\r\n"),
              std::string::npos);
}

} // namespace
