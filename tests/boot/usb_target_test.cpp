// A separate disk as the target of a bootable medium, read from test machines: its format kind,
// drive root and free space, the USB volumes offered, and the GRLDR installer stand-in run on it.
#include "boot/Grldr.h"
#include "boot/UsbTarget.h"
#include "support/TestMachine.h"
#include "support/Traced.h"
#include "win/devices.h"
#include "win/handles.h"
#include "win/paths.h"
#include "win/process.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using qzutest::TestMachine;
using Sector = std::array<uint8_t, 512>;

// Part builds one partition entry of a disk profile, FAT32 and basic, with 204800 sectors unless
// told otherwise. A negative mbrType leaves the MBR type out, as the GPT cases need. An empty
// letter gives neither a letter nor a backing folder. Letter "E" gives folder "volumes/E".
json Part(int mbrType, const std::string& letter = "", uint64_t sectors = 204800) {
    json p = {{"kind", "basic"}, {"filesystem", "FAT32"}, {"sectors", sectors}};
    if (mbrType >= 0)
        p["mbr_type"] = mbrType;
    if (!letter.empty()) {
        p["letter"] = letter;
        p["folder"] = "volumes/" + letter;
    }
    return p;
}

// UsbDisk always marks the disk as USB and removable, which is what the option list filters on.
// style is "mbr", "gpt" or "raw", and the default size is 15633408 sectors.
json UsbDisk(int number, const std::string& style, json partitions, uint64_t sectors = 15633408) {
    return {{"number", number},  {"style", style},     {"bus", "usb"},
            {"removable", true}, {"sectors", sectors}, {"partitions", std::move(partitions)}};
}

// The base machine (disk 0: GPT, C:) with more disks.
json WithDisks(std::initializer_list<json> disks) {
    json profile = qzutest::BaseProfile();
    // The disks are appended after the base profile's own disk in the order given. Each disk's
    // number comes from its "number" field.
    for (const json& d : disks)
        profile["disks"].push_back(d);
    return profile;
}

// Taken together, the cases give kind 1 for types 0x0B and 0x06, kind 2 for 0x04, and 0 for
// anything else or any failure. The first entry of one of these types decides, so an NTFS entry
// before FAT32 is passed over and 0x04 before 0x0B gives 2.
TEST(UsbTarget, FormatKindFromTheFirstQualifyingMbrEntry) {
    json unreadable = UsbDisk(1, "mbr", {Part(0x0B, "E")});
    // The unreadable flag makes the disk layout fail to read, so even a FAT32 entry yields 0.
    unreadable["unreadable"] = true;
    json notAdmin = WithDisks({UsbDisk(1, "mbr", {Part(0x04, "E")})});
    // Kind 2 needs a sector read from the physical disk. Without administrator rights the disk
    // does not open, and the 0x04 case drops to 0.
    notAdmin["user"]["administrator"] = false;
    struct Case {
        const char* name;
        json profile;
        int expected;
    };
    const Case cases[] = {
        {"FAT32 0x0B", WithDisks({UsbDisk(1, "mbr", {Part(0x0B, "E")})}), 1},
        {"FAT32 LBA 0x0C is not one of the types",
         WithDisks({UsbDisk(1, "mbr", {Part(0x0C, "E")})}), 0},
        {"FAT16 0x06", WithDisks({UsbDisk(1, "mbr", {Part(0x06, "E")})}), 1},
        {"NTFS first, FAT32 second", WithDisks({UsbDisk(1, "mbr", {Part(0x07, "E"), Part(0x0B)})}),
         1},
        {"small FAT16 0x04, sector read", WithDisks({UsbDisk(1, "mbr", {Part(0x04, "E")})}), 2},
        {"0x04 before 0x0B", WithDisks({UsbDisk(1, "mbr", {Part(0x04, "E"), Part(0x0B)})}), 2},
        {"0x04 but the disk does not open for reading", notAdmin, 0},
        {"GPT stick", WithDisks({UsbDisk(1, "gpt", {Part(-1, "E")})}), 0},
        {"raw stick", WithDisks({UsbDisk(1, "raw", json::array())}), 0},
        {"layout cannot be read", WithDisks({unreadable}), 0},
        {"no such disk", qzutest::BaseProfile(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own machine inside the loop, so the disks of one case are gone
        // before the next case starts.
        TestMachine machine(c.profile);
        EXPECT_EQ(GetDiskFormatKind(1), c.expected);
    }
}

TEST(UsbTarget, DriveRootIsTheVolumeWhoseFirstExtentIsOnTheDisk) {
    // E: starts on disk 1 and goes on onto disk 2; disk 3 has no letter.
    json spanning = Part(0x0B);
    // Only the letter is set, with no folder, so disk 2's partition is the E: volume that
    // continues from disk 1 rather than a volume of its own.
    spanning["letter"] = "E";
    TestMachine machine(
        WithDisks({UsbDisk(1, "mbr", {Part(0x0B, "E")}), UsbDisk(2, "mbr", {spanning}),
                   UsbDisk(3, "mbr", {Part(0x0B)})}));
    EXPECT_EQ(GetDriveRootOfDisk(0), "C:\\");
    EXPECT_EQ(GetDriveRootOfDisk(1), "E:\\");
    // Disk 2 holds only a later extent of E:, so it has no root of its own. Disk 3 has no letter
    // and disk 9 does not exist, and both give the empty string too.
    EXPECT_EQ(GetDriveRootOfDisk(2), "");
    EXPECT_EQ(GetDriveRootOfDisk(3), "");
    EXPECT_EQ(GetDriveRootOfDisk(9), "");
}

TEST(UsbTarget, FreeBytesOfAVolume) {
    json stated = Part(0x0B, "E");
    // A stated free_bytes value is returned as given, and a stated 0 stays 0.
    stated["free_bytes"] = 100 * 1024 * 1024;
    json full = Part(0x0B, "F");
    full["free_bytes"] = 0;
    TestMachine machine(WithDisks({UsbDisk(1, "mbr", {stated, full, Part(0x0B, "G", 4096)})}));
    EXPECT_EQ(GetFreeBytes("E:\\"), 100u * 1024 * 1024);
    EXPECT_EQ(GetFreeBytes("F:\\"), 0u);
    // G: has no stated value and only 4096 sectors, so the cap is 4096 × 512 = 2,097,152 bytes.
    EXPECT_EQ(GetFreeBytes("G:\\"), 4096u * 512)
        << "unstated: the host folder's free space, never more than the partition holds";
    // An unknown letter and a null root both give 0 rather than failing.
    EXPECT_EQ(GetFreeBytes("Q:\\"), 0u);
    EXPECT_EQ(GetFreeBytes(nullptr), 0u);
}

TEST(UsbTarget, OptionsListOnlyUsbVolumes) {
    json sata = {{"number", 3},
                 {"style", "mbr"},
                 {"bus", "sata"},
                 {"sectors", 409600},
                 {"partitions", {Part(0x07, "D")}}};
    // The size shown comes from the partition, not the disk. For E:, 15631360 × 512 bytes is about
    // 7.45 GiB, shown as "7.5GB". For F:, 131072 × 512 = 64 MiB, shown as "64.0MB", while the
    // 133120-sector disk would be 65 MiB. The SATA disk 3 is left out, and so is USB disk 4 with
    // letter A:.
    TestMachine machine(WithDisks({UsbDisk(1, "mbr", {Part(0x0B, "E", 15631360)}),
                                   UsbDisk(2, "mbr", {Part(0x06, "F", 131072)}, 133120), sata,
                                   UsbDisk(4, "mbr", {Part(0x0B, "A")})}));
    EXPECT_EQ(BuildUsbTargetOptions(), "<option value=\"1\">E: (7.5GB)</option>"
                                       "<option value=\"2\">F: (64.0MB)</option>");
    TestMachine none;
    // A default-built machine offers no USB volume, so no option element is produced at all.
    EXPECT_EQ(BuildUsbTargetOptions(), "");
}

std::string Installer() {
    // The installer is the program directory's Img/grubinst.exe, given in the simulated Windows
    // path form.
    return win::FromHostPath(QZU_PROGRAM_DIR "/Img/grubinst.exe");
}

// FirstSector reads the first 512 bytes of physical drive N. It uses EXPECT, not ASSERT, because
// gtest's ASSERT needs a void function. On a failed open or read it still returns the zero-filled
// sector, and the caller's comparisons then fail.
Sector FirstSector(int disk) {
    Sector sector{};
    win::HANDLE h =
        win::CreateFileA("\\\\.\\PhysicalDrive" + std::to_string(disk), win::GENERIC_READ,
                         win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, win::INVALID_HANDLE_VALUE);
    win::DWORD read = 0;
    EXPECT_TRUE(win::ReadFile(h, sector.data(), 512, &read, nullptr));
    EXPECT_EQ(read, 512u);
    win::CloseHandle(h);
    return sector;
}

TEST(Grldr, InstallerWritesTheBootCodeAndKeepsThePartitionTable) {
    struct Case {
        const char* name;
        uint8_t kind;
        const char* mode;
        const char* commandEnd;
    };
    // Kind 1 (FAT32, type 0x0B) runs the installer in "mbr" mode. Kind 2 (small FAT16, type 0x04)
    // adds --floppy. Both end with the target (hd1) and CRLF.
    for (const Case& c :
         {Case{"FAT32", 1, "mbr", " -v --skip-mbr-test (hd1)\r\n"},
          Case{"small FAT16", 2, "floppy", " -v --skip-mbr-test --floppy (hd1)\r\n"}}) {
        SCOPED_TRACE(c.name);
        TestMachine machine(WithDisks({UsbDisk(1, "mbr", {Part(c.kind == 1 ? 0x0B : 0x04, "E")})}));
        Sector before = FirstSector(1);
        EXPECT_EQ(before[0], 0) << "no boot code before";
        int result = 0;
        // Traced captures the trace written while InstallGrldr runs. A result of 1 means the
        // install succeeded.
        std::string trace = qzutest::Traced([&] { result = InstallGrldr(1, c.kind, Installer()); });
        EXPECT_EQ(result, 1);
        // The traced command line is the quoted installer path followed by exactly the options of
        // the case.
        EXPECT_NE(trace.find("\"" + Installer() + "\"" + c.commandEnd), std::string::npos) << trace;
        EXPECT_NE(trace.find("result:Image type: GRLDR\nInstall mode"), std::string::npos) << trace;
        Sector after = FirstSector(1);
        // The zero first byte seen before must now be 0xEB, showing that the sector was written.
        EXPECT_EQ(after[0], 0xEB);
        // Bytes 440 to 511 must be identical before and after, so the installer may rewrite only
        // the first 440 bytes.
        EXPECT_TRUE(std::equal(before.begin() + 440, before.end(), after.begin() + 440))
            << "partition table and signature kept";
        auto events = machine.Events("grubinst");
        // Exactly one installer run is recorded, carrying the mode that the kind selected.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["mode"], c.mode);
    }
}

TEST(Grldr, AFailingOrMissingInstallerIsAFailure) {
    json failing = WithDisks({UsbDisk(1, "mbr", {Part(0x0B, "E")})});
    // This "grubinst" entry makes the simulated installer run fail with an error.
    failing["grubinst"] = {{"fail", "error"}};
    TestMachine machine(failing);
    Sector before = FirstSector(1);
    EXPECT_EQ(InstallGrldr(1, 1, Installer()), 0);
    // A path to an installer that does not exist also returns 0.
    EXPECT_EQ(InstallGrldr(1, 1, win::FromHostPath(QZU_PROGRAM_DIR "/Img/none.exe")), 0);
    // Neither failed attempt may change sector 0 of the disk.
    EXPECT_EQ(FirstSector(1), before);

    TestMachine working(WithDisks({UsbDisk(1, "mbr", {Part(0x0B, "E")})}));
    // Even with a working installer, a disk number the machine lacks gives 0.
    EXPECT_EQ(InstallGrldr(7, 1, Installer()), 0) << "no disk 7";
}

} // namespace
