// The boot files of a boot-time update on test machines: both layouts (EFI system partition and
// Windows drive root) for 64-bit and 32-bit processors, the firmware file, the progress reported,
// another Linux's menu respected, failures that leave the partition without a letter, and the
// removal of what was placed.
#include "boot/BootFilesFixture.h"
#include "boot/UpdateFiles.h"
#include "core/UpdaterInfo.h"
#include "support/Traced.h"
#include "win/files.h"
#include "win/paths.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qzutest::CFolder;
using qzutest::EspFolder;
using qzutest::FirstLine;
using qzutest::FolderContents;
using qzutest::TestMachine;
using Paths = std::vector<std::string>;

// The Windows path of the firmware file that Start writes on each machine; tests expect
// EFI/Qelvari/update.flu to hold exactly kFirmwareText when it is placed.
constexpr const char* kFirmware = "C:\\Temp\\R0200000.flu";
constexpr const char* kFirmwareText = "firmware image R0200000";

// Entries of `after` that `before` lacks.
Paths Added(const Paths& before, const Paths& after) {
    // std::set_difference needs both lists in the same sorted order and returns them in that
    // order, so each case's expected list is written sorted. Entries present only in `before` are
    // ignored, so a removed file never shows up here.
    Paths added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    return added;
}

// ExtractAllUpdateFiles takes a plain callback plus a context pointer, so the percentages go into
// a global; Start clears it for every case.
std::vector<int> g_progress;
void RecordProgress(void* context, int percent) {
    // Extract always passes &g_progress as the context, so any other pointer means the context was
    // not passed through unchanged.
    EXPECT_EQ(context, &g_progress);
    g_progress.push_back(percent);
}

// The "Img" stand-in a placed file was copied from, read from its first line.
std::string Source(const std::string& path) {
    // Returns the text between the last '(' and the final character. For example, a first line
    // ending in "(vmlinuz)" gives "vmlinuz". A line without '(' is returned whole. The last
    // character is dropped whatever it is.
    std::string line = FirstLine(path);
    size_t open = line.rfind('(');
    return open == std::string::npos ? line : line.substr(open + 1, line.size() - open - 2);
}

class UpdateFilesTest : public ::testing::Test {
  protected:
    void Start(const nlohmann::json& profile,
               const std::string& program = qzutest::BuiltProgramFolder()) {
        // Destroys the previous machine before starting the next, so only one test machine exists
        // at a time.
        machine.reset();
        machine = qzutest::StartBootMachine(profile, program);
        // The firmware file is written before the folder baselines are taken, so its C:\Temp copy
        // never counts as added by a placement.
        qzutest::WriteHostFile(machine->Host(kFirmware), kFirmwareText);
        espBefore = FolderContents(EspFolder(*machine));
        cBefore = FolderContents(CFolder(*machine));
        // The drive-letter mask from before the placement; the tests compare against it to show
        // that no letter given to the partition stays after the call.
        letters = win::GetLogicalDrives();
        g_progress.clear();
    }
    int Extract(const std::string& command, int noEfi = 0) {
        return ExtractAllUpdateFiles(noEfi, "C:\\", command, kFirmware, RecordProgress,
                                     &g_progress);
    }
    Paths EspAdded() const { return Added(espBefore, FolderContents(EspFolder(*machine))); }
    Paths CAdded() const { return Added(cBefore, FolderContents(CFolder(*machine))); }

    std::unique_ptr<TestMachine> machine;
    Paths espBefore, cBefore;
    win::DWORD letters = 0;
};

TEST_F(UpdateFilesTest, PlacesTheLayoutOfTheMachineAndProcessor) {
    struct Case {
        const char* name;
        const char* style;
        bool longMode;
        const char* command;
        // 1 sends even a GPT machine to the legacy layout on C:, as the last case shows.
        int noEfi;
        Paths esp;                                          ///< added to the EFI partition
        Paths c;                                            ///< added to C:
        std::vector<std::pair<std::string, std::string>> from; ///< placed file (C: or esp:) and source
        std::vector<int> progress;
    };
    // Only 64-bit placements report 50 and 60, and only they add the GRUB and shim files. Only the
    // lowercase command "ffu" adds update.flu: both "check" and "FFU" leave it out.
    const Case cases[] = {
        {"GPT, 64-bit, ffu",
         "gpt",
         true,
         "ffu",
         0,
         {"EFI/", "EFI/Boot/", "EFI/Boot/grubx64.efi", "EFI/Boot/shim.efi", "EFI/Boot/vmlinuz",
          "EFI/Boot/zodurizavu.gz", "EFI/Qelvari/", "EFI/Qelvari/update.flu", "EFI/Ubuntu/",
          "EFI/Ubuntu/grub.cfg", "grubx64.efi"},
         {"menu.lst"},
         {{"esp:EFI/Boot/vmlinuz", "vmlinuz"},
          {"esp:EFI/Boot/zodurizavu.gz", "zodurizavu.gz"},
          {"esp:EFI/Boot/shim.efi", "shim.efi"},
          {"esp:grubx64.efi", "grubx64.efi"}},
         {20, 30, 40, 50, 60, 70, 80}},
        {"GPT, 32-bit, ffu",
         "gpt",
         false,
         "ffu",
         0,
         {"EFI/", "EFI/Boot/", "EFI/Boot/vmlinuz", "EFI/Boot/zodurizavu.gz", "EFI/Qelvari/",
          "EFI/Qelvari/update.flu"},
         {"menu.lst"},
         {{"esp:EFI/Boot/vmlinuz", "bzImage"}, {"esp:EFI/Boot/zodurizavu.gz", "rootfs.cpio"}},
         {20, 30, 40, 70, 80}},
        {"GPT, 64-bit, another command",
         "gpt",
         true,
         "check",
         0,
         {"EFI/", "EFI/Boot/", "EFI/Boot/grubx64.efi", "EFI/Boot/shim.efi", "EFI/Boot/vmlinuz",
          "EFI/Boot/zodurizavu.gz", "EFI/Ubuntu/", "EFI/Ubuntu/grub.cfg", "grubx64.efi"},
         {"menu.lst"},
         {},
         {20, 30, 40, 50, 60, 70, 80}},
        {"MBR, 64-bit, ffu",
         "mbr",
         true,
         "ffu",
         0,
         {},
         {"EFI/", "EFI/Boot/", "EFI/Boot/BOOTx64.efi", "EFI/Boot/grubx64.efi", "EFI/Boot/vmlinuz",
          "EFI/Boot/zodurizavu.gz", "EFI/Qelvari/", "EFI/Qelvari/update.flu", "EFI/Ubuntu/",
          "EFI/Ubuntu/grub.cfg", "grldr", "grldr.mbr", "menu.lst"},
         {{"C:EFI/Boot/BOOTx64.efi", "shim.efi"},
          {"C:grldr", "grldr"},
          {"C:grldr.mbr", "grldr.mbr"},
          {"C:EFI/Boot/vmlinuz", "vmlinuz"}},
         {20, 30, 40, 50, 60, 70, 80}},
        {"MBR, 32-bit, FFU places no firmware",
         "mbr",
         false,
         "FFU",
         0,
         {},
         {"EFI/", "EFI/Boot/", "EFI/Boot/vmlinuz", "EFI/Boot/zodurizavu.gz", "grldr", "grldr.mbr",
          "menu.lst"},
         {{"C:EFI/Boot/vmlinuz", "bzImage"}, {"C:EFI/Boot/zodurizavu.gz", "rootfs.cpio"}},
         {20, 30, 40, 70, 80}},
        {"GPT forced to the legacy layout",
         "gpt",
         false,
         "ffu",
         1,
         {},
         {"EFI/", "EFI/Boot/", "EFI/Boot/vmlinuz", "EFI/Boot/zodurizavu.gz", "EFI/Qelvari/",
          "EFI/Qelvari/update.flu", "grldr", "grldr.mbr", "menu.lst"},
         {},
         {20, 30, 40, 70, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(qzutest::BootProfile(c.style, c.longMode));
        ASSERT_EQ(g_UpdaterInfo.m_sysInfo.m_bIs64BitProcessor, c.longMode ? 1 : 0);
        std::string trace;
        // Traced returns what the lambda wrote to the program's trace, which is checked at the end
        // of the loop.
        trace = qzutest::Traced([&] { EXPECT_EQ(Extract(c.command, c.noEfi), 1); });
        EXPECT_EQ(EspAdded(), c.esp);
        EXPECT_EQ(CAdded(), c.c);
        EXPECT_EQ(g_progress, c.progress);
        EXPECT_EQ(win::GetLogicalDrives(), letters) << "the partition keeps no letter";
        // A placed path starts with "esp:" (4 characters) for the EFI partition or "C:" (2
        // characters) for the Windows drive. The prefix is stripped to build the host path.
        for (const auto& [placed, source] : c.from) {
            std::string host = placed.starts_with("esp:") ? EspFolder(*machine) + "/" + placed.substr(4)
                                                           : CFolder(*machine) + "/" + placed.substr(2);
            EXPECT_EQ(Source(host), source) << placed;
        }
        // Both menus name the drive and the command; GRUB's is recognisably the program's.
        std::string menuLst = qzutest::ReadHostFile(CFolder(*machine) + "/menu.lst");
        EXPECT_NE(menuLst.find(std::string("qelvari.drive=") + qzutest::kBootSerial +
                               " qelvari.command=" + c.command),
                  std::string::npos)
            << menuLst;
        // grub.cfg and update.flu may be in either folder depending on the layout, so each is
        // checked only where it exists.
        for (const std::string& folder : {EspFolder(*machine), CFolder(*machine)}) {
            std::string grub = folder + "/EFI/Ubuntu/grub.cfg";
            if (qzutest::HostExists(grub)) {
                // The word checked on the first line is what marks the menu as the program's own;
                // the next test relies on this to tell an earlier run's menu from another
                // system's.
                EXPECT_NE(FirstLine(grub).find("Qelvari"), std::string::npos);
            }
            std::string flu = folder + "/EFI/Qelvari/update.flu";
            if (qzutest::HostExists(flu)) {
                EXPECT_EQ(qzutest::ReadHostFile(flu), kFirmwareText);
            }
        }
        // The opening trace line repeats the arguments comma-separated and ends in CRLF.
        EXPECT_NE(trace.find("ExtractAllUpdateFiles(" + std::to_string(c.noEfi) +
                             ", C:\\, " + c.command + ", " + kFirmware + ")\r\n"),
                  std::string::npos)
            << trace;
        EXPECT_NE(trace.find("ExtractAllUpdateFiles end \r\n"), std::string::npos) << trace;
    }
}

TEST_F(UpdateFilesTest, AnotherLinuxStopsThePlacementAndAnOldMenuOfOursIsReplaced) {
    struct Case {
        const char* name;
        const char* menu;
        int result;
        std::vector<int> progress;
    };
    const Case cases[] = {
        {"another distribution", "# Debian GNU/Linux menu\nset timeout=5\n", 0, {0}},
        {"an empty menu", "", 0, {0}},
        {"an earlier run's", "# Qelvari ZOD Urizavu, old\nstale\n", 1, {20, 30, 40, 50, 60, 70, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = qzutest::BootProfile("gpt", true);
        Start(profile);
        const std::string grub = EspFolder(*machine) + "/EFI/Ubuntu/grub.cfg";
        qzutest::WriteHostFile(grub, c.menu);
        // The baseline is taken again after the menu is written, so the menu itself is not counted
        // as added.
        espBefore = FolderContents(EspFolder(*machine));
        std::string trace = qzutest::Traced([&] { EXPECT_EQ(Extract("ffu"), c.result); });
        // When a foreign menu stops the placement, the only progress reported is 0. An empty menu
        // is treated the same way, so only a menu recognised as the program's is replaced.
        EXPECT_EQ(g_progress, c.progress);
        EXPECT_EQ(win::GetLogicalDrives(), letters);
        bool stopped = trace.find("There is already a Linux installation on this machine. "
                                  "Aborting...\r\n") != std::string::npos;
        EXPECT_EQ(stopped, c.result == 0) << trace;
        if (c.result == 0) {
            EXPECT_EQ(EspAdded(), Paths{});
            EXPECT_EQ(CAdded(), Paths{});
            // A refused placement leaves the other system's menu exactly as it was.
            EXPECT_EQ(qzutest::ReadHostFile(grub), c.menu);
        } else {
            EXPECT_EQ(qzutest::ReadHostFile(grub).find("stale"), std::string::npos);
            EXPECT_NE(qzutest::ReadHostFile(grub).find("qelvari.command=ffu"), std::string::npos);
        }
    }
}

TEST_F(UpdateFilesTest, AFailedCopyGivesUpWithThePartitionUnmounted) {
    // An "Img" folder that lacks one file, in a program folder with blanks.
    qzutest::TempFolder program;
    // The blanks in this folder name check that the Img path reaches the copy as one path.
    const std::string img = program.path + "/Qelvari Updater/Img";
    fs::create_directories(img);
    // Leaves out grubx64.efi and grldr.mbr so that the EFI and legacy layouts each fail at a
    // different copy.
    for (const auto& file : fs::directory_iterator(std::string(QZU_PROGRAM_DIR) + "/Img"))
        if (file.path().filename() != "grubx64.efi" && file.path().filename() != "grldr.mbr")
            fs::copy_file(file.path(), img + "/" + file.path().filename().string());
    // A Windows-style path ending in a backslash, the same form the program folder is given in
    // elsewhere.
    const std::string folder = win::FromHostPath(program.path + "/Qelvari Updater") + "\\";

    struct Case {
        const char* name;
        const char* style;
        bool longMode;
        const char* firmware; ///< null: the one written by Start
        std::string failed;   ///< the path "copy fail" names
        Paths esp, c;         ///< what stays
        std::vector<int> progress;
    };
    // The expected failing path is the trace text itself, including the doubled separator after
    // the drive. The EFI case names the partition as A:.
    const Case cases[] = {
        {"GRUB missing, EFI",
         "gpt",
         true,
         nullptr,
         "A:\\\\EFI\\Boot\\grubx64.efi",
         {"EFI/", "EFI/Boot/", "EFI/Boot/vmlinuz", "EFI/Boot/zodurizavu.gz"},
         {},
         {20, 30, 40}},
        {"boot-sector image missing, legacy",
         "mbr",
         false,
         nullptr,
         "C:\\\\grldr.mbr",
         {},
         {"EFI/", "EFI/Boot/", "EFI/Boot/vmlinuz", "EFI/Boot/zodurizavu.gz", "EFI/Qelvari/",
          "EFI/Qelvari/update.flu", "grldr"},
         {20, 30, 40, 70}},
        {"firmware file missing, EFI",
         "gpt",
         false,
         "C:\\Temp\\none.flu",
         "C:\\Temp\\none.flu",
         {"EFI/", "EFI/Boot/", "EFI/Boot/vmlinuz", "EFI/Boot/zodurizavu.gz", "EFI/Qelvari/"},
         {},
         {20, 30, 40, 70, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(qzutest::BootProfile(c.style, c.longMode), folder);
        std::string trace = qzutest::Traced([&] {
            EXPECT_EQ(ExtractAllUpdateFiles(0, "C:\\", "ffu", c.firmware ? c.firmware : kFirmware,
                                            RecordProgress, &g_progress),
                      0);
        });
        EXPECT_NE(trace.find("copy fail : " + c.failed + "\r\n"), std::string::npos) << trace;
        EXPECT_EQ(g_progress, c.progress);
        // The files placed before the failure stay. The expected lists are sorted here because
        // Added returns sorted order.
        Paths esp = c.esp, cAdded = c.c;
        std::sort(esp.begin(), esp.end());
        std::sort(cAdded.begin(), cAdded.end());
        EXPECT_EQ(EspAdded(), esp);
        EXPECT_EQ(CAdded(), cAdded);
        EXPECT_EQ(win::GetLogicalDrives(), letters) << "the partition keeps no letter";
        // A failed run never writes the closing trace line.
        EXPECT_EQ(trace.find("ExtractAllUpdateFiles end"), std::string::npos);
    }
}

TEST_F(UpdateFilesTest, WithoutAnEfiPartitionNothingIsPlacedOrRemoved) {
    auto profile = qzutest::BootProfile("gpt", true);
    // Making the first partition "basic" leaves the disk with no EFI system partition.
    profile["disks"][0]["partitions"][0]["kind"] = "basic";
    Start(profile);
    std::string trace = qzutest::Traced([&] { EXPECT_EQ(Extract("ffu"), 0); });
    EXPECT_NE(trace.find("Can't mount EFI system partition\r\n"), std::string::npos) << trace;
    // The failure comes before any progress at all, unlike the foreign-menu case, which still
    // reports 0.
    EXPECT_EQ(g_progress, std::vector<int>{});
    EXPECT_EQ(EspAdded(), Paths{});
    EXPECT_EQ(CAdded(), Paths{});

    // A menu.lst written after the failed placement shows that removal on such a machine touches
    // nothing on C:.
    qzutest::WriteHostFile(CFolder(*machine) + "/menu.lst", "kept");
    RemoveFirmwareUpdateFiles("C:\\");
    EXPECT_EQ(qzutest::ReadHostFile(CFolder(*machine) + "/menu.lst"), "kept");
}

TEST_F(UpdateFilesTest, RemoveAllTakesTheKernelAndMenuOfTheRootToo) {
    Start(qzutest::BootProfile("mbr", false));
    ASSERT_EQ(Extract("ffu"), 1);
    // bzImage is written after the baseline, so it counts as added; CAdded being empty afterwards
    // shows RemoveAllUpdateFiles deletes this root kernel along with the placed files.
    qzutest::WriteHostFile(CFolder(*machine) + "/bzImage", "kernel");
    std::string trace =
        qzutest::Traced([] { RemoveAllUpdateFiles("C:\\", "C:\\Temp\\staging\\"); });
    EXPECT_EQ(CAdded(), Paths{});
    EXPECT_NE(trace.find("RemoveAllUpdateFiles(C:\\, C:\\Temp\\staging\\)\r\n"), std::string::npos)
        << trace;
}

} // namespace
