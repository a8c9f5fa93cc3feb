// BootEntry against the machine's bcdedit.exe stand-in: the entry of a boot-time update made on
// UEFI and legacy machines and undone to the store as it was, the program's old entries cleaned
// up, the saved display order restored, and every failure of the tool handled as it should be.
#include "boot/BootEntry.h"
#include "core/UpdaterInfo.h"
#include "support/BootStore.h"
#include "support/Traced.h"
#include "util/Launchers.h"
#include "util/Registry.h"
#include "win/files.h"
#include "win/registry.h"

#include "win/machine/boot_store.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace {

using qzutest::kFirmwareNetwork;
using qzutest::kFirmwareUsb;
using qzutest::TestMachine;

// kBootOrder is where the firmware display order is saved during a UEFI run. Its existence shows
// whether a restore is still due.
constexpr const char* kDescription = "Qelvari ZOD Urizavu";
constexpr const char* kBootOrder = "C:\\Temp\\bootorder.txt";

// What the tool lists now.
std::string Listed(const std::string& arguments) {
    // This goes through RunAndCapture, so these calls are also recorded as bcdedit events; tests
    // call Commands() afterwards to drop them.
    return RunAndCapture("bcdedit.exe " + arguments);
}

// An absent value reads as an empty string, which the tests use to mean no clean-up is scheduled.
std::string RunOnce() {
    return RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                    "QelvariZODUrizavu");
}

bool Exists(const std::string& path) {
    return win::GetFileAttributesA(path) != win::INVALID_FILE_ATTRIBUTES;
}

// The roots the placed files were removed from, each marked when the display order was not
// restored yet.
std::vector<std::string> g_removedFrom;

// This is installed as entry.removeUpdateFiles. The suffix shows whether files were removed while
// kBootOrder still existed, that is, before RestoreBootOrder deleted it.
void RecordRemoval(const std::string& root) {
    g_removedFrom.push_back(root + (Exists(kBootOrder) ? " before the restore" : ""));
}

class BootEntryTest : public ::testing::Test {
  protected:
    void Start(const nlohmann::json& profile, bool gpt) {
        // The old machine first: its end puts back the machine variable it found.
        machine.reset();
        machine = std::make_unique<TestMachine>(profile);
        // The work folder is the one kBootOrder lies in, so SaveBootOrder and RestoreBootOrder use
        // that file.
        g_UpdaterInfo.m_strTmpPath = "C:\\Temp\\";
        g_UpdaterInfo.m_strSystemRoot = "C:\\";
        g_UpdaterInfo.m_strExePath = "C:\\Program Files\\Qelvari ZOD Urizavu\\qzu.exe";
        g_UpdaterInfo.m_haveGPTPartition = gpt ? 1 : 0;
        g_removedFrom.clear();
        entry.removeUpdateFiles = RecordRemoval;
        // Commands() reports only bcdedit events after this mark, so events from making the
        // machine are left out.
        from = machine->Events("bcdedit").size();
    }
    // The global partition style is reset so the next test does not inherit GPT from this one.
    void TearDown() override { g_UpdaterInfo.m_haveGPTPartition = 0; }

    // The tool's commands since Start (or the last call), as "<arguments>: <result>".
    std::vector<std::string> Commands() {
        // Each call moves the mark forward, so a call also discards events the test does not want
        // to check.
        std::vector<std::string> commands;
        auto events = machine->Events("bcdedit");
        for (size_t i = from; i < events.size(); ++i)
            commands.push_back(events[i]["command"].get<std::string>() + ": " +
                               events[i]["result"].get<std::string>());
        from = events.size();
        return commands;
    }

    std::unique_ptr<TestMachine> machine;
    BootEntry entry;
    size_t from = 0;
};

// On UEFI the entry is a copy of {bootmgr} pointed at shim.efi and placed first in the firmware
// display order. The old order is saved first so deleting the entry can restore it.
TEST_F(BootEntryTest, UefiEntryGoesFirstAndIsUndoneToTheOrderAsItWas) {
    Start(qzutest::BaseProfile(), true);
    const std::string before = Listed("/enum all");
    const std::string order = Listed("/enum {fwbootmgr}");
    Commands();

    // Traced returns the trace text written while the lambda runs.
    std::string trace = qzutest::Traced([&] { ASSERT_EQ(entry.CreateBootEntry(kDescription), 1); });
    ASSERT_TRUE(std::regex_match(entry.UUID, qzutest::NewEntryIdentifier())) << entry.UUID;
    // The identifier is kept apart from entry, because the undo step below works from a copy.
    const std::string id = entry.UUID;
    EXPECT_EQ(entry.m_strDescription, kDescription);
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"/enum all: ok", "/enum {fwbootmgr}: ok",
                                        "/copy {bootmgr} /d Qelvari ZOD Urizavu: ok",
                                        "/set " + id + " path \\EFI\\Boot\\shim.efi: ok",
                                        "/set {fwbootmgr} displayorder " + id + " {bootmgr}: ok"}));
    EXPECT_NE(Listed("/enum {fwbootmgr}")
                  .find("displayorder            " + id +
                        "\r\n                        {bootmgr}\r\ntimeout"),
              std::string::npos);
    // The saved order as a text-mode write leaves it: each line feed became CR LF.
    EXPECT_EQ(qzutest::ReadHostFile(machine->Host(kBootOrder)),
              std::regex_replace(order, std::regex("\n"), "\r\n"));
    // RunOnce holds the quoted program path with -ICLEAN and the new identifier, so the program's
    // next start cleans the entry up.
    EXPECT_EQ(RunOnce(), "\"C:\\Program Files\\Qelvari ZOD Urizavu\\qzu.exe\" -ICLEAN " + id);
    for (const std::string& line :
         {std::string("CreateBootEntry()\r\n"), std::string("m_haveGPTPartition  = 1\r\n"),
          "bootEntry.UUID : " + id + "\r\n", std::string("set boot path : \\EFI\\Boot\\shim.efi"),
          std::string("set {fwbootmgr} displayorder\r\n")})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;

    // be is a copy of the entry as it was made; DeleteBootEntry is called on entry with this copy
    // as its argument.
    BootEntry be = entry;
    Commands();
    trace = qzutest::Traced([&] { EXPECT_EQ(entry.DeleteBootEntry(be), 1); });
    // Undo restores the saved display order first, which lists the firmware's USB and network
    // entries as they were, and then deletes the entry.
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{std::string("/set {fwbootmgr} displayorder {bootmgr} ") +
                                            kFirmwareUsb + " " + kFirmwareNetwork + ": ok",
                                        "/delete " + id + ": ok", "/enum all: ok",
                                        "/enum all: ok"}));
    // The full listing matches the one taken before, so nothing is left in the store.
    EXPECT_EQ(Listed("/enum all"), before);
    EXPECT_FALSE(Exists(kBootOrder));
    EXPECT_EQ(RunOnce(), "");
    // There is no suffix, so the files were removed after the saved order file was gone.
    EXPECT_EQ(g_removedFrom, std::vector<std::string>{"C:\\"});
    for (const std::string& line :
         {std::string("BCDEdit--DeleteBootEntry()\r\n"), "be.UUID = " + id + "\r\n",
          "DeleteBCDEntry(" + id + ")\r\n",
          std::string("Remove RunOnce key to cleanup after firmware update is done\r\n"),
          std::string("BCDEdit--DeleteBootEntry() end\r\n")})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
}

// On legacy machines the entry is a boot sector application on C: with \grldr.mbr. It runs once
// through the boot sequence, so no display order is saved.
TEST_F(BootEntryTest, LegacyEntryStartsOnceAndIsUndone) {
    Start(qzutest::LegacyProfile(), false);
    const std::string before = Listed("/enum all");
    Commands();

    ASSERT_EQ(entry.CreateBootEntry(kDescription), 1);
    const std::string id = entry.UUID;
    ASSERT_TRUE(std::regex_match(id, qzutest::NewEntryIdentifier())) << id;
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{
                  "/enum all: ok", "/enum: ok",
                  "/create /d Qelvari ZOD Urizavu /application bootsector: ok",
                  "/set " + id + " device partition=C:: ok", "/set " + id + " path \\grldr.mbr: ok",
                  "/bootsequence " + id + " /addfirst: ok"}));
    EXPECT_NE(Listed("/enum {bootmgr}").find("bootsequence            " + id + "\r\n"),
              std::string::npos);
    EXPECT_FALSE(Exists(kBootOrder));
    EXPECT_EQ(RunOnce(), "\"C:\\Program Files\\Qelvari ZOD Urizavu\\qzu.exe\" -ICLEAN " + id);

    Commands();
    // The entry itself is passed as the one to delete.
    EXPECT_EQ(entry.DeleteBootEntry(entry), 1);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"/delete " + id + ": ok", "/enum all: ok",
                                                    "/enum all: ok"}));
    EXPECT_EQ(Listed("/enum all"), before);
    EXPECT_EQ(RunOnce(), "");
    EXPECT_EQ(g_removedFrom, std::vector<std::string>{"C:\\"});
}

// CreateBootEntry finds an existing entry of the program through /enum and reuses its identifier.
// It sets only device, path and boot sequence, with no /create.
TEST_F(BootEntryTest, LegacyReusesTheActiveEntryTheCleanupLeaves) {
    Start(qzutest::LegacyProfile(), false);
    // An entry as an earlier preparation left it, last in the store with only the four lines the
    // clean-up reads, and in the boot manager's display order.
    const std::string id = qzutest::FirstNewIdentifier(
        Listed("/create /d \"Qelvari ZOD Urizavu\" /application bootsector"));
    ASSERT_FALSE(id.empty());
    Listed("/set " + id + " device partition=C:");
    Listed("/set " + id + " path \\grldr.mbr");
    Listed("/set {bootmgr} displayorder {current} " + id);
    Commands();

    ASSERT_EQ(entry.CreateBootEntry(kDescription), 1);
    EXPECT_EQ(entry.UUID, id);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"/enum all: ok", "/enum: ok",
                                                    "/set " + id + " device partition=C:: ok",
                                                    "/set " + id + " path \\grldr.mbr: ok",
                                                    "/bootsequence " + id + " /addfirst: ok"}));
    std::string all = Listed("/enum all");
    // find and rfind agree only when the name occurs once, so no second entry was made.
    EXPECT_EQ(all.find("Qelvari"), all.rfind("Qelvari")) << "one entry of the program\n" << all;
}

// The cases show that deletion goes by a case-sensitive match of the program's name within the
// description. copied and older go, otherCase stays, and bare stays while it is the last entry.
TEST_F(BootEntryTest, CleanupDeletesTheProgramsEntriesButNotTheLastBareOne) {
    Start(qzutest::BaseProfile(), true);
    auto make = [](const std::string& command) {
        std::string id = qzutest::FirstNewIdentifier(Listed(command));
        EXPECT_FALSE(id.empty()) << command;
        return id;
    };
    std::string copied = make("/copy {bootmgr} /d \"Qelvari ZOD Urizavu\"");
    std::string older =
        make("/create /d \"Old Qelvari ZOD Urizavu entry\" /application bootsector");
    std::string otherCase = make("/copy {bootmgr} /d \"qelvari zod urizavu\"");
    std::string bare = make("/create /d \"Qelvari ZOD Urizavu\" /application bootsector");
    Listed("/set " + bare + " device partition=C:");
    Listed("/set " + bare + " path \\grldr.mbr");
    Commands();

    entry.CleanupFFUEntries();
    std::vector<std::string> commands = Commands();
    EXPECT_EQ(commands, (std::vector<std::string>{"/enum all: ok", "/delete " + copied + ": ok",
                                                  "/delete " + older + ": ok"}));
    std::string all = Listed("/enum all");
    for (const std::string& kept : {otherCase, bare})
        EXPECT_NE(all.find(kept), std::string::npos) << kept;

    // Once another entry follows it, the bare one goes too; a last entry with more lines goes.
    std::string last = make("/copy {bootmgr} /d \"Qelvari ZOD Urizavu (2)\"");
    Commands();
    entry.CleanupFFUEntries();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"/enum all: ok", "/delete " + bare + ": ok",
                                                    "/delete " + last + ": ok"}));
    EXPECT_NE(Listed("/enum all").find(otherCase), std::string::npos);
}

// RestoreBootOrder returns 0 and deletes the file after a restore. It returns 0 and keeps the file
// when the list has no closing line. An order with no identifier gives -1 and a printed message,
// and a missing file gives -1.
TEST_F(BootEntryTest, RestoreBootOrderFromTheSavedFile) {
    Start(qzutest::BaseProfile(), true);
    const std::string head = "\r\nFirmware Boot Manager\r\n---------------------\r\n"
                             "identifier              {fwbootmgr}\r\n";
    const std::string order = std::string("displayorder            {bootmgr}\r\n"
                                          "                        ") +
                              kFirmwareNetwork + "\r\n                        " + kFirmwareUsb +
                              "\r\n";
    struct Case {
        const char* name;
        const char* saved; // null: no file
        int result;
        bool kept;
        const char* printed;
        bool restored;
    };
    const std::string restorable = head + order + "timeout                 2\r\n";
    const std::string unfinished = head + order;
    const std::string invalid = head + "displayorder\r\ntimeout 2\r\n";
    const Case cases[] = {
        {"display order with continuation lines", restorable.c_str(), 0, false, "", true},
        {"identifiers are the last lines", unfinished.c_str(), 0, true, "", false},
        {"no identifier", invalid.c_str(), -1, true, "\nInvalid boot order.", false},
        {"no file", nullptr, -1, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no saved file.
        win::DeleteFileA(kBootOrder);
        if (c.saved) {
            // As SaveBootOrder writes it: in text mode.
            win::FILE* file = win::fopen(kBootOrder, "wt");
            ASSERT_TRUE(file);
            win::fputs(c.saved, file);
            win::fclose(file);
        }
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(entry.RestoreBootOrder(kBootOrder), c.result);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(Exists(kBootOrder), c.kept);
        std::vector<std::string> expected;
        // Only a restorable text runs bcdedit; every other case must run no command at all.
        if (c.restored)
            expected.push_back(std::string("/set {fwbootmgr} displayorder {bootmgr} ") +
                               kFirmwareNetwork + " " + kFirmwareUsb + ": ok");
        EXPECT_EQ(Commands(), expected);
    }
    // The final firmware order is the one restored in the first case, with the network entry
    // before the USB one.
    EXPECT_NE(Listed("/enum {fwbootmgr}")
                  .find(std::string("displayorder            {bootmgr}\r\n"
                                    "                        ") +
                        kFirmwareNetwork),
              std::string::npos);
}

// Here /set prints an error yet exits. CreateBootEntry still returns 1, all five commands run, and
// RunOnce is written.
TEST_F(BootEntryTest, AToolPrintingAnErrorStillCountsAsRun) {
    auto profile = qzutest::BaseProfile();
    profile["bcdedit"] = {{"fail", "error"}, {"on", "/set"}};
    Start(profile, true);
    ASSERT_EQ(entry.CreateBootEntry(kDescription), 1);
    auto commands = Commands();
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[3], "/set " + entry.UUID + " path \\EFI\\Boot\\shim.efi: failed");
    EXPECT_EQ(commands[4], "/set {fwbootmgr} displayorder " + entry.UUID + " {bootmgr}: failed");
    EXPECT_NE(RunOnce().find(entry.UUID), std::string::npos);
}

// For each failure, the store must end as it began and RunOnce must be empty. A /delete and a file
// removal happen only when the entry had already been made.
TEST_F(BootEntryTest, FailuresUndoWhatExists) {
    struct Case {
        const char* name;
        bool gpt;
        nlohmann::json failure;
        bool entryMade; // the failure came after the entry existed: everything is undone
        const char* traced;
    };
    const Case cases[] = {
        {"copy ends silently", true, {{"fail", "exit"}, {"on", "/copy"}}, false, ""},
        {"copy prints an error",
         true,
         {{"fail", "error"}, {"on", "/copy"}},
         false,
         "Fail to get UUID\r\n"},
        {"tool not started", true, {{"fail", "start"}}, false, ""},
        {"create ends silently", false, {{"fail", "exit"}, {"on", "/create"}}, false, ""},
        {"display order not set",
         true,
         {{"fail", "exit"}, {"on", "/set {fwbootmgr}"}},
         true,
         "BCDEdit--DeleteBootEntry() end"},
        {"boot sequence not set",
         false,
         {{"fail", "exit"}, {"on", "/bootsequence"}},
         true,
         "BCDEdit--DeleteBootEntry() end"},
        {"RunOnce not written", true, nullptr, true, "BCDEdit--DeleteBootEntry() end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = c.gpt ? qzutest::BaseProfile() : qzutest::LegacyProfile();
        if (!c.failure.is_null())
            profile["bcdedit"] = c.failure;
        Start(profile, c.gpt);
        if (c.failure.is_null()) {
            // A registry that cannot be read cannot be written either.
            std::string registry = machine->folder + "/state/registry.json";
            std::filesystem::remove(registry);
            std::filesystem::create_directory(registry);
        }
        // The listing is read straight from the machine's store, so no bcdedit event is recorded
        // for it.
        const std::string before = win::machine::BootListing(
            win::machine::ReadBootStore(*win::machine::Current()),
            win::machine::AllBootEntries(win::machine::ReadBootStore(*win::machine::Current())));
        std::string trace =
            qzutest::Traced([&] { EXPECT_EQ(entry.CreateBootEntry(kDescription), 0); });
        EXPECT_NE(trace.find(c.traced), std::string::npos) << trace;
        auto store = win::machine::ReadBootStore(*win::machine::Current());
        EXPECT_EQ(win::machine::BootListing(store, win::machine::AllBootEntries(store)), before);
        bool deleted = false;
        for (const std::string& command : Commands())
            deleted |= command.starts_with("/delete ");
        EXPECT_EQ(deleted, c.entryMade);
        EXPECT_EQ(g_removedFrom.size(), c.entryMade ? 1u : 0u);
        EXPECT_EQ(RunOnce(), "");
    }
}

// RunCommand returns nonzero when the tool ran and printed output, and it replaces m_strOutput
// each time. A silent exit or a tool that cannot start gives 0 and empty output.
TEST_F(BootEntryTest, RunCommandKeepsOneReadAndNeverWaitsOnASilentTool) {
    auto profile = qzutest::BaseProfile();
    profile["bcdedit"] = {{"fail", "exit"}, {"on", "/delete"}};
    Start(profile, true);
    struct Case {
        const char* command;
        int ran;
        const char* output;
    };
    const Case cases[] = {
        {"bcdedit.exe /set {bootmgr} timeout 5", 1, "The operation completed successfully.\r\n"},
        {"bcdedit.exe /set {nothing} timeout 5", 1,
         "An error occurred while attempting to reference the specified entry.\r\nThe system "
         "cannot find the file specified.\r\n"},
        {"bcdedit.exe /delete {current}", 0, ""},
        {"nosuchtool.exe", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The stale text shows that each call replaces the output rather than appending to it.
        entry.m_strOutput = "stale";
        EXPECT_EQ(entry.RunCommand(c.command) != 0, c.ran != 0);
        EXPECT_EQ(entry.m_strOutput, c.output);
    }
    // DeleteBCDEntry with an empty identifier returns 0. The count of 3 covers only the three
    // bcdedit cases above, so it recorded no command.
    EXPECT_EQ(entry.DeleteBCDEntry(""), 0);
    EXPECT_EQ(Commands().size(), 3u);
}

} // namespace
