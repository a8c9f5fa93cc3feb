// Physical drives and volumes of the machine through our Windows layer, and the scan's reads
// of them.
#include "engine/SystemDisks.h"
#include "support/TestMachine.h"
#include "win/devices.h"
#include "win/handles.h"
#include "win/helpers/drive_layout.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using qzutest::AsLayout;
using qzutest::Layout;
using qzutest::TestMachine;

// Builds one partition entry for the machine profile. Every partition here is 2048 sectors long,
// and the offset checks below depend on that. The defaults leave letter and folder empty and set
// the file system to NTFS.
nlohmann::json Partition(const std::string& kind, const std::string& letter = "",
                         const std::string& folder = "", const std::string& filesystem = "NTFS") {
    return {{"kind", kind},
            {"sectors", 2048},
            {"letter", letter},
            {"folder", folder},
            {"filesystem", filesystem}};
}

// Disk 0: GPT, C: and D: on it. Disk 1: MBR with a FAT32 E:. Disk 2: raw. Disk 3: GPT, many
// partitions. D: spans disks 0 and 1.
nlohmann::json Disks() {
    // Starts from the base profile and then replaces its whole "disks" list.
    nlohmann::json p = qzutest::BaseProfile();
    // The forty entries of disk 3 are sized against by the buffer test below (`needed`) and by the
    // count checks for entries 40 and 39.
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 40; ++i)
        many.push_back(Partition("basic"));
    // D: is written on one partition of disk 0 and one of disk 1, so it spans both disks. Only the
    // first of the two names a folder, the same pattern VolumeOnDisks uses.
    p["disks"] = {
        {{"number", 0},
         {"style", "gpt"},
         {"partitions",
          {Partition("efi", "", "volumes/esp", "FAT32"), Partition("msr"),
           Partition("basic", "C", "volumes/C"), Partition("basic", "D", "volumes/D")}}},
        {{"number", 1},
         {"style", "mbr"},
         {"partitions", {Partition("basic", "E", "volumes/E", "FAT32"), Partition("basic", "D")}}},
        {{"number", 2}, {"style", "raw"}},
        {{"number", 3}, {"style", "gpt"}, {"partitions", many}},
    };
    return p;
}

// Opens with read and write sharing and OPEN_EXISTING. The default access of 0 asks for no data
// rights, and NamesAndRights shows this still opens drives and volumes for a non-administrator.
win::HANDLE Open(const std::string& name, win::DWORD access = 0) {
    return win::CreateFileA(name, access, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr,
                            win::OPEN_EXISTING, 0, nullptr);
}

// Reads each disk through Layout, so these checks also exercise ReadDriveLayout's buffer sizing
// for every partition style.
TEST(Devices, DriveLayoutsFollowTheDisks) {
    TestMachine machine(Disks());
    auto gpt = Layout(0);
    ASSERT_FALSE(gpt.empty());
    EXPECT_EQ(AsLayout(gpt).PartitionStyle, win::PARTITION_STYLE_GPT);
    ASSERT_EQ(AsLayout(gpt).PartitionCount, 4u);
    // Expected GPT types by profile kind: efi maps to the system GUID, msr to the reserved GUID,
    // and basic to basic data.
    const win::GUID types[] = {win::PARTITION_SYSTEM_GUID, win::PARTITION_MSFT_RESERVED_GUID,
                               win::PARTITION_BASIC_DATA_GUID, win::PARTITION_BASIC_DATA_GUID};
    for (int i = 0; i < 4; ++i) {
        const auto& e = AsLayout(gpt).PartitionEntry[i];
        EXPECT_EQ(e.PartitionStyle, win::PARTITION_STYLE_GPT);
        EXPECT_EQ(std::memcmp(&e.Gpt.PartitionType, &types[i], sizeof(win::GUID)), 0) << i;
        // Partition numbers start at 1, not 0.
        EXPECT_EQ(e.PartitionNumber, static_cast<win::DWORD>(i + 1));
        // The first partition starts at sector 2048, and each later one starts 2048 sectors
        // further on, with 512-byte sectors. Entry 3 (D:) gives (2048 + 6144) * 512 = 4194304
        // bytes.
        EXPECT_EQ(e.StartingOffset.QuadPart, (2048 + 2048 * i) * 512);
    }

    auto mbr = Layout(1);
    ASSERT_FALSE(mbr.empty());
    EXPECT_EQ(AsLayout(mbr).PartitionStyle, win::PARTITION_STYLE_MBR);
    ASSERT_EQ(AsLayout(mbr).PartitionCount, 4u) << "MBR entries come in groups of four";
    // The FAT32 partition E: reports FAT32_XINT13, and the NTFS part of D: reports IFS. The two
    // padding entries are unused.
    const win::BYTE mbrTypes[] = {win::PARTITION_FAT32_XINT13, win::PARTITION_IFS,
                                  win::PARTITION_ENTRY_UNUSED, win::PARTITION_ENTRY_UNUSED};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(AsLayout(mbr).PartitionEntry[i].PartitionStyle, win::PARTITION_STYLE_MBR);
        EXPECT_EQ(AsLayout(mbr).PartitionEntry[i].Mbr.PartitionType, mbrTypes[i]) << i;
    }

    auto raw = Layout(2);
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(AsLayout(raw).PartitionStyle, win::PARTITION_STYLE_RAW);
    // A raw disk still answers the query, but with zero entries.
    EXPECT_EQ(AsLayout(raw).PartitionCount, 0u);

    auto many = Layout(3);
    ASSERT_FALSE(many.empty());
    EXPECT_EQ(AsLayout(many).PartitionCount, 40u);
    // Entries are numbered straight through, so the 40th entry is partition 40.
    EXPECT_EQ(AsLayout(many).PartitionEntry[39].PartitionNumber, 40u);
}

TEST(Devices, LayoutBufferMustHoldEveryEntry) {
    TestMachine machine(Disks());
    win::HANDLE disk = Open("\\\\.\\PhysicalDrive3");
    ASSERT_NE(disk, win::INVALID_HANDLE_VALUE);
    // The header ahead of the entry array is 48 bytes, followed by one PARTITION_INFORMATION_EX
    // per partition, for all 40 partitions of disk 3.
    const size_t needed = 48 + 40 * sizeof(win::PARTITION_INFORMATION_EX);
    // Using uint64_t elements keeps the structure 8-byte aligned. The extra element covers a
    // `needed` that is not a multiple of 8.
    std::vector<uint64_t> buffer(needed / 8 + 1);
    // Three sizes that are each too short: nothing at all, the structure with room for only one
    // entry, and one byte short of the full size.
    for (size_t size : {size_t{0}, sizeof(win::DRIVE_LAYOUT_INFORMATION_EX), needed - 1}) {
        win::DWORD bytes = 7;
        EXPECT_FALSE(win::DeviceIoControl(disk, win::IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0,
                                          buffer.data(), static_cast<win::DWORD>(size), &bytes,
                                          nullptr));
        EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER) << size;
    }
    win::DWORD bytes = 0;
    EXPECT_TRUE(win::DeviceIoControl(disk, win::IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0,
                                     buffer.data(), static_cast<win::DWORD>(needed), &bytes,
                                     nullptr));
    // The byte count returned is exactly the layout's size, not the size of the buffer.
    EXPECT_EQ(bytes, needed);
    // A physical drive handle does not answer the volume extents request. Only volume handles do.
    EXPECT_FALSE(win::DeviceIoControl(disk, win::IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0,
                                      buffer.data(), static_cast<win::DWORD>(needed), &bytes,
                                      nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_FUNCTION);
    EXPECT_TRUE(win::CloseHandle(disk));
    // A second close of the same handle fails, and so does any request made through it afterward.
    EXPECT_FALSE(win::CloseHandle(disk));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(win::DeviceIoControl(disk, win::IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0,
                                      buffer.data(), static_cast<win::DWORD>(needed), &bytes,
                                      nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST(Devices, VolumeExtentsAsWindowsGivesThem) {
    TestMachine machine(Disks());
    // Asks for FILE_READ_DATA on the volume. NamesAndRights shows that a non-administrator is
    // refused this right on C:.
    win::HANDLE volume = Open("\\\\.\\d:", win::FILE_READ_DATA);
    ASSERT_NE(volume, win::INVALID_HANDLE_VALUE);
    // 128 aligned bytes, enough for the 8-byte header and both extents.
    uint64_t buffer[16] = {};
    auto* extents = reinterpret_cast<win::VOLUME_DISK_EXTENTS*>(buffer);
    win::DWORD bytes = 0;
    // One byte less than the structure, which itself holds a single extent, so nothing can be
    // written.
    EXPECT_FALSE(win::DeviceIoControl(volume, win::IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0,
                                      buffer, sizeof(win::VOLUME_DISK_EXTENTS) - 1, &bytes,
                                      nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);

    // Room for one extent of two: the count tells how much room is needed.
    EXPECT_FALSE(win::DeviceIoControl(volume, win::IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0,
                                      buffer, sizeof(win::VOLUME_DISK_EXTENTS), &bytes, nullptr));
    // With room for one extent, the call fails with ERROR_MORE_DATA but still fills in the count.
    // A caller can grow its buffer from that count.
    EXPECT_EQ(win::GetLastError(), win::ERROR_MORE_DATA);
    EXPECT_EQ(extents->NumberOfDiskExtents, 2u);

    EXPECT_TRUE(win::DeviceIoControl(volume, win::IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0,
                                     buffer, sizeof buffer, &bytes, nullptr));
    // The count field is padded to 8 bytes, and each DISK_EXTENT follows it.
    EXPECT_EQ(bytes, 8 + 2 * sizeof(win::DISK_EXTENT));
    ASSERT_EQ(extents->NumberOfDiskExtents, 2u);
    EXPECT_EQ(extents->Extents[0].DiskNumber, 0u);
    // The first extent is D:'s part on disk 0, the fourth partition there. It starts at (2048 + 3
    // * 2048) * 512 = 4194304 bytes and is 2048 * 512 = 1048576 bytes long.
    EXPECT_EQ(extents->Extents[0].StartingOffset.QuadPart, (2048 + 3 * 2048) * 512);
    EXPECT_EQ(extents->Extents[0].ExtentLength.QuadPart, 2048 * 512);
    EXPECT_EQ(extents->Extents[1].DiskNumber, 1u);
    win::CloseHandle(volume);

    // ReadVolumeDiskNumbers writes at most the given count of disk numbers and returns how many it
    // wrote.
    int disks[10] = {};
    EXPECT_EQ(ReadVolumeDiskNumbers("D:\\", disks, 10), 2);
    EXPECT_EQ(disks[1], 1);
    // With room for one number, it returns just the first disk rather than failing.
    EXPECT_EQ(ReadVolumeDiskNumbers("D:\\", disks, 1), 1)
        << "a volume on more disks gives the first";
    // A letter no volume holds yields 0.
    EXPECT_EQ(ReadVolumeDiskNumbers("Q:\\", disks, 10), 0);
}

// C: spread over disks 0..count-1.
nlohmann::json VolumeOnDisks(int count) {
    // Builds one MBR disk per number, each with a partition lettered C. Only disk 0 names the
    // folder, so the profile describes one volume that spans every disk.
    nlohmann::json p = qzutest::BaseProfile();
    p["disks"] = nlohmann::json::array();
    for (int n = 0; n < count; ++n)
        p["disks"].push_back(
            {{"number", n},
             {"style", "mbr"},
             {"partitions", {Partition("basic", "C", n == 0 ? "volumes/C" : "")}}});
    return p;
}

TEST(Devices, TheFirstTenDisksOfAVolumeOnMore) {
    // Disk counts chosen around the 10-entry array: 12 disks return 10 numbers, 0 through 9.
    for (int count : {1, 10, 11, 12, 20}) {
        SCOPED_TRACE(std::to_string(count) + " disks");
        TestMachine machine(VolumeOnDisks(count));
        int disks[10] = {};
        int expected = std::min(count, 10);
        // The result is capped at the capacity passed in, here 10, never at the volume's real disk
        // count.
        ASSERT_EQ(ReadVolumeDiskNumbers("C:\\", disks, 10), expected);
        for (int i = 0; i < expected; ++i)
            EXPECT_EQ(disks[i], i);
    }
}

TEST(Devices, LayoutBufferGrowsToItsLimitOnly) {
    struct Case {
        int partitions;
        // Error 0 means the read is expected to succeed.
        long error;
    };
    // 1800 entries fit in 256 KiB beyond the header; 1900 do not.
    for (const Case& c : {Case{1800, 0}, Case{1900, win::ERROR_INSUFFICIENT_BUFFER}}) {
        SCOPED_TRACE(std::to_string(c.partitions) + " partitions");
        nlohmann::json p = qzutest::BaseProfile();
        nlohmann::json many = nlohmann::json::array();
        for (int i = 0; i < c.partitions; ++i)
            many.push_back(Partition("basic"));
        // Adds disk 1 to whatever disks the base profile already holds, and it is read below as
        // PhysicalDrive1.
        p["disks"].push_back({{"number", 1}, {"style", "gpt"}, {"partitions", many}});
        TestMachine machine(p);
        std::vector<uint64_t> buffer;
        // ReadDriveLayout returns a Windows error code, or 0 once the layout fits.
        EXPECT_EQ(ReadDriveLayout("\\\\.\\PhysicalDrive1", buffer), c.error);
        // On failure the buffer is left empty. On success it holds the layout, with every
        // partition counted.
        EXPECT_EQ(buffer.empty(), c.error != 0);
        if (!buffer.empty()) {
            EXPECT_EQ(AsLayout(buffer).PartitionCount, static_cast<win::DWORD>(c.partitions));
        }
    }
}

TEST(Devices, NamesAndRights) {
    nlohmann::json profile = Disks();
    // Turning administrator off makes the open enforce rights. This is what produces the last two
    // ACCESS_DENIED cases.
    profile["user"]["administrator"] = false;
    TestMachine machine(profile);
    struct Case {
        const char* name;
        win::DWORD access;
        win::DWORD error; // 0: opens
    };
    // Device names match without regard to case, as physicaldrive3 shows. The drive number must be
    // present and fully numeric, so "PhysicalDrive" and "PhysicalDrive0x" are not found. Letters
    // are found only if the profile gives them. Ordinary file paths are not supported here. Data
    // rights on drives and volumes are refused to this non-administrator.
    for (const Case& c :
         {Case{"\\\\.\\PhysicalDrive0", 0, 0}, Case{"\\\\.\\physicaldrive3", 0, 0},
          Case{"\\\\.\\C:", 0, 0}, Case{"\\\\.\\PhysicalDrive9", 0, win::ERROR_FILE_NOT_FOUND},
          Case{"\\\\.\\PhysicalDrive", 0, win::ERROR_FILE_NOT_FOUND},
          Case{"\\\\.\\PhysicalDrive0x", 0, win::ERROR_FILE_NOT_FOUND},
          Case{"\\\\.\\Q:", 0, win::ERROR_FILE_NOT_FOUND},
          Case{"\\\\.\\Z:", 0, win::ERROR_FILE_NOT_FOUND}, // the host root is no volume
          Case{"C:\\Temp\\file.txt", 0, win::ERROR_NOT_SUPPORTED},
          Case{"\\\\.\\PhysicalDrive0", win::GENERIC_READ, win::ERROR_ACCESS_DENIED},
          Case{"\\\\.\\C:", win::FILE_READ_DATA, win::ERROR_ACCESS_DENIED}}) {
        // GetLastError is read directly after the failed open, before anything else can overwrite
        // it.
        win::HANDLE h = Open(c.name, c.access);
        if (c.error == 0) {
            EXPECT_NE(h, win::INVALID_HANDLE_VALUE) << c.name;
            win::CloseHandle(h);
        } else {
            EXPECT_EQ(h, win::INVALID_HANDLE_VALUE) << c.name;
            EXPECT_EQ(win::GetLastError(), c.error) << c.name;
        }
    }
}

TEST(Devices, LettersMovedAtRunTimeMoveTheVolume) {
    TestMachine machine(Disks());
    // As the disk tools leave it: C: removed, G: given to the folder of E:.
    qzutest::WriteHostFile(machine.folder + "/state/letters.json",
                           R"({"C": null, "G": "volumes/E"})");
    // After the change to letters.json, C: maps to no volume and yields 0 disks. G: now reaches
    // the folder of E:, so it reports disk 1, where E: lives.
    int disks[10] = {};
    EXPECT_EQ(ReadVolumeDiskNumbers("C:\\", disks, 10), 0);
    ASSERT_EQ(ReadVolumeDiskNumbers("G:\\", disks, 10), 1);
    EXPECT_EQ(disks[0], 1);
}

} // namespace
