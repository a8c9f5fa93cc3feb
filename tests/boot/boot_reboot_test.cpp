// The simulated restart after a boot-time update was prepared as the program prepares it (entry
// made by BootEntry, menus by WriteBootMenu, the firmware file where the placement puts it):
// which entry starts, what the update image does to the drive, the result it leaves for the
// clean-up start, and the RunOnce commands.
#include "boot/BootEntry.h"
#include "boot/BootMenu.h"
#include "boot/UpdateResultText.h"
#include "core/UpdaterInfo.h"
#include "engine/engine_test_support.h"
#include "support/BootStore.h"
#include "util/Launchers.h"
#include "util/Registry.h"
#include "win/files.h"
#include "win/machine/drive_firmware.h"
#include "win/machine/machine.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

const std::string kTool = QZU_PROGRAM_DIR "/qzu-machine";
constexpr const char* kSerial = "QX5A19000123";
constexpr const char* kModel = "Qelvari QX500 256GB";
constexpr const char* kRunOnce = "\"C:\\Program Files\\Qelvari ZOD Urizavu\\qzu.exe\" -ICLEAN ";

nlohmann::json Profile(bool uefi, const nlohmann::json& driveChanges) {
    nlohmann::json profile = uefi ? qzutest::BaseProfile() : qzutest::LegacyProfile();
    nlohmann::json drive = {{"model", kModel},
                            {"serial", kSerial},
                            {"revision", "R0100000"},
                            {"sectors", 500118192},
                            {"number", 0}};
    if (driveChanges.is_object())
        drive.update(driveChanges);
    profile["drives"] = nlohmann::json::array({drive});
    return profile;
}

std::string RunOnce() {
    return RegGetStringValueFromKey(win::HKEY_LOCAL_MACHINE,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                    "QelvariZODUrizavu");
}

// The drive's firmware as the machine keeps it now.
win::machine::DriveFirmware Firmware() {
    auto state = win::machine::ReadDriveFirmware();
    auto it = state.find(kSerial);
    return it == state.end() ? win::machine::DriveFirmware{} : it->second;
}

struct Prepared {
    std::string id;       ///< the program's boot entry
    std::string root;     ///< Windows root of the menus and files ("S:\" for the EFI partition)
    std::string menuPath; ///< Windows path of the menu the image reads
};

class BootRebootTest : public ::testing::Test {
  protected:
    void TearDown() override {
        std::memset(g_UpdaterInfo.m_arrDevices[0].m_rec.serial, 0,
                    sizeof g_UpdaterInfo.m_arrDevices[0].m_rec.serial);
        g_UpdaterInfo.m_haveGPTPartition = 0;
    }

    // The machine as a prepared boot-time update leaves it for the drive named `menuSerial`.
    Prepared Prepare(bool uefi, const nlohmann::json& driveChanges,
                     const std::string& menuSerial = kSerial) {
        // The old machine first: its end puts back the machine variable it found.
        machine.reset();
        machine = std::make_unique<TestMachine>(Profile(uefi, driveChanges));
        g_UpdaterInfo.m_strTmpPath = "C:\\Temp\\";
        g_UpdaterInfo.m_strSystemRoot = "C:\\";
        g_UpdaterInfo.m_strExePath = "C:\\Program Files\\Qelvari ZOD Urizavu\\qzu.exe";
        g_UpdaterInfo.m_haveGPTPartition = uefi ? 1 : 0;
        char* serial = g_UpdaterInfo.m_arrDevices[0].m_rec.serial;
        std::memset(serial, 0, sizeof g_UpdaterInfo.m_arrDevices[0].m_rec.serial);
        std::memcpy(serial, menuSerial.data(), std::min<size_t>(menuSerial.size(), 20));
        g_UpdaterInfo.m_iDeviceSelected = 0;
        LoadBootMenuTemplates();

        BootEntry entry;
        EXPECT_EQ(entry.CreateBootEntry("Qelvari ZOD Urizavu"), 1);
        Prepared p{entry.UUID, uefi ? "S:\\" : "C:\\", ""};
        // The EFI partition has a letter only while its files are written.
        if (uefi)
            win::machine::Current()->SetDriveLetter('S', "volumes/esp");
        for (const char* folder : {"EFI", "EFI\\Boot", "EFI\\Ubuntu", "EFI\\Qelvari"})
            win::CreateDirectoryA(p.root + folder, nullptr);
        if (uefi)
            WriteBootMenu("grub.cfg", "Qelvari ZOD Urizavu", p.root + "EFI\\Ubuntu", "ffu");
        WriteBootMenu("menu.lst", "Qelvari ZOD Urizavu", "C:\\", "ffu");
        p.menuPath = uefi ? "S:\\EFI\\Ubuntu\\grub.cfg" : "C:\\menu.lst";
        qzutest::WriteHostFile(machine->Host(p.root + "EFI\\Qelvari\\update.flu"),
                               enginetest::FlufImage(kModel, "R0200000"));
        return p;
    }
    void Done(bool uefi) {
        if (uefi)
            win::machine::Current()->SetDriveLetter('S', "");
    }

    std::unique_ptr<TestMachine> machine;
};

struct Case {
    const char* name;
    bool uefi;
    nlohmann::json drive;                       ///< changes to the drive of the profile
    std::function<void(const Prepared&)> alter; ///< what differs from a sound preparation
    const char* outcome;                        ///< code in the result; null: the image never ran
    const char* revision;                       ///< the revision the drive runs afterwards
    const char* pending;                        ///< and the one it takes at the next power cycle
};

TEST_F(BootRebootTest, TheStartedEntryRunsTheUpdateImageAndTheRunOnceCommands) {
    const std::vector<Case> cases = {
        {"UEFI entry first", true, {}, nullptr, "active", "R0200000", ""},
        {"legacy one-time sequence", false, {}, nullptr, "active", "R0200000", ""},
        {"another entry first",
         true,
         {},
         [](const Prepared& p) {
             RunAndCapture("bcdedit.exe /set {fwbootmgr} displayorder {bootmgr} " + p.id);
         },
         nullptr,
         "",
         ""},
        {"legacy sequence names Windows",
         false,
         {},
         [](const Prepared&) { RunAndCapture("bcdedit.exe /bootsequence {current}"); },
         nullptr,
         "",
         ""},
        {"no update.flu",
         true,
         {},
         [](const Prepared& p) { win::DeleteFileA(p.root + "EFI\\Qelvari\\update.flu"); },
         "no-image",
         "",
         ""},
        {"no menu",
         false,
         {},
         [](const Prepared& p) { win::DeleteFileA(p.menuPath); },
         "no-menu",
         "",
         ""},
        {"damaged menu",
         true,
         {},
         [&](const Prepared& p) {
             qzutest::WriteHostFile(machine->Host(p.menuPath),
                                    std::string("linux\0qelvari.drive=", 20) + "\x01\n}");
         },
         "bad-menu",
         "",
         ""},
        {"unknown command",
         false,
         {},
         [&](const Prepared& p) {
             std::string menu = qzutest::ReadHostFile(machine->Host(p.menuPath));
             menu.replace(menu.find("command=ffu"), 11, "command=erase");
             qzutest::WriteHostFile(machine->Host(p.menuPath), menu);
         },
         "bad-command",
         "",
         ""},
        {"password-locked drive", true, {{"password_enabled", true}}, nullptr, "locked", "", ""},
        {"image for another model",
         true,
         {{"model", "Qelvari QX300 128GB"}},
         nullptr,
         "refused",
         "",
         ""},
        {"transfer breaks off",
         false,
         {{"failure", {{"fail_at_percent", 40}}}},
         nullptr,
         "transfer-failed",
         "",
         ""},
        {"drive takes it at the next power cycle",
         true,
         {{"mode_0e", true}},
         nullptr,
         "power-cycle",
         "",
         "R0200000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepared p = Prepare(c.uefi, c.drive);
        if (c.alter)
            c.alter(p);
        const std::string resultPath =
            machine->Host((c.uefi ? std::string("S:\\EFI\\Ubuntu\\") : std::string("C:\\")) +
                          kBootUpdateResultName);
        Done(c.uefi);

        auto run = qzutest::RunProcess({kTool, "reboot", "--print-run-once", machine->folder}, {});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Windows deletes the value and then starts its command, whatever the restart did.
        EXPECT_NE(run.out.find("run-once: " + std::string(kRunOnce) + p.id + "\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(RunOnce(), "");
        EXPECT_EQ(Firmware().revision, c.revision);
        EXPECT_EQ(Firmware().pending, c.pending);

        std::string error;
        auto result = ParseBootUpdateResult(qzutest::ReadHostFile(resultPath), error);
        if (!c.outcome) {
            EXPECT_FALSE(qzutest::HostExists(resultPath));
            EXPECT_EQ(run.out.find("(the update loader)"), std::string::npos) << run.out;
            continue;
        }
        ASSERT_TRUE(result) << error;
        EXPECT_EQ(OutcomeCode(result->outcome), std::string(c.outcome)) << result->reason;
        EXPECT_FALSE(result->reason.empty());
        if (result->outcome != BootUpdateOutcome::NoMenu &&
            result->outcome != BootUpdateOutcome::BadMenu) {
            EXPECT_EQ(result->drive, kSerial);
        }
        if (std::string(c.outcome) == "active" || std::string(c.outcome) == "power-cycle") {
            EXPECT_EQ(result->oldRevision, "R0100000");
            EXPECT_EQ(result->sentRevision, "R0200000");
        }
        if (!c.uefi) {
            // The one-time choice is gone: the next restart starts Windows again.
            EXPECT_EQ(RunAndCapture("bcdedit.exe /enum {bootmgr}").find("bootsequence"),
                      std::string::npos);
        }
    }
}

TEST_F(BootRebootTest, AnUnknownSerialChangesNoDrive) {
    Prepared p = Prepare(true, {}, "QX9Z00000000");
    Done(true);
    auto run = qzutest::RunProcess({kTool, "reboot", "--print-run-once", machine->folder}, {});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("no-drive"), std::string::npos) << run.out;
    std::string error;
    auto result = ParseBootUpdateResult(
        qzutest::ReadHostFile(machine->folder + "/volumes/esp/EFI/Ubuntu/" + kBootUpdateResultName),
        error);
    ASSERT_TRUE(result) << error;
    EXPECT_EQ(result->outcome, BootUpdateOutcome::NoDrive);
    EXPECT_EQ(result->drive, "QX9Z00000000");
    EXPECT_TRUE(win::machine::ReadDriveFirmware().empty());
}

TEST_F(BootRebootTest, PendingFirmwareRunsAfterAPowerCycleNotAfterAnotherRestart) {
    Prepare(true, {{"mode_0e", true}});
    Done(true);
    ASSERT_EQ(
        qzutest::RunProcess({kTool, "reboot", "--print-run-once", machine->folder}, {}).exitCode,
        0);
    auto show = qzutest::RunProcess({kTool, "show", machine->folder}, {});
    EXPECT_NE(show.out.find("firmware R0100000 (pending R0200000 at the next power cycle)"),
              std::string::npos)
        << show.out;

    // The entry stays first in the firmware's order: the image runs again on the next restart,
    // and the drive still waits for the power cycle.
    auto again = qzutest::RunProcess({kTool, "reboot", "--print-run-once", machine->folder}, {});
    EXPECT_EQ(again.out.find("run-once:"), std::string::npos) << again.out;
    EXPECT_EQ(Firmware().revision, "");

    auto cycle = qzutest::RunProcess({kTool, "power-cycle", machine->folder}, {});
    ASSERT_EQ(cycle.exitCode, 0) << cycle.err;
    EXPECT_EQ(Firmware().revision, "R0200000");
    EXPECT_EQ(Firmware().pending, "");
    show = qzutest::RunProcess({kTool, "show", machine->folder}, {});
    EXPECT_NE(show.out.find("firmware R0200000\n"), std::string::npos) << show.out;
}

} // namespace
