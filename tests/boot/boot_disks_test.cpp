// The disk facts of a boot-time update, read from test machines: the disks of a volume, the EFI
// system partition's place in a layout, the first free drive letter.
#include "boot/BootDisks.h"
#include "support/TestMachine.h"
#include "util/Launchers.h"

#include <gtest/gtest.h>

namespace {

using qzutest::TestMachine;

// Each partition has 4096 sectors. An empty letter or folder means the partition has none.
nlohmann::json Partition(const std::string& kind, const std::string& letter = "",
                         const std::string& folder = "") {
    return {{"kind", kind}, {"sectors", 4096}, {"letter", letter}, {"folder", folder}};
}

// The base machine with disk 1 of `style` holding `partitions`.
nlohmann::json WithDisk(const std::string& style, nlohmann::json partitions) {
    // The new disk is appended after the base profile's disks, so its number 1 matches its
    // position.
    auto profile = qzutest::BaseProfile();
    profile["disks"].push_back(
        {{"number", 1}, {"style", style}, {"partitions", std::move(partitions)}});
    return profile;
}

// C: spread over disks 0..count-1.
nlohmann::json VolumeOnDisks(int count) {
    auto profile = qzutest::BaseProfile();
    // All base disks are replaced, so C: spans only the disks made here; only disk 0's partition
    // has a host folder.
    profile["disks"] = nlohmann::json::array();
    for (int n = 0; n < count; ++n)
        profile["disks"].push_back(
            {{"number", n},
             {"style", "gpt"},
             {"partitions", {Partition("basic", "C", n == 0 ? "volumes/C" : "")}}});
    return profile;
}

// GetVolumeDiskNumbers returns the disk count only when all of them fit in the capacity, and 0
// otherwise. For example, 11 disks with room for 10 give 0.
TEST(BootDisks, VolumeDiskNumbersOnlyWhenAllFit) {
    struct Case {
        int disks;
        int capacity;
        int expected;
    };
    for (const Case& c : {Case{1, 10, 1}, Case{10, 10, 10}, Case{11, 10, 0}, Case{12, 10, 0},
                          Case{3, 2, 0}, Case{3, 3, 3}}) {
        SCOPED_TRACE(std::to_string(c.disks) + " disks, room for " + std::to_string(c.capacity));
        TestMachine machine(VolumeOnDisks(c.disks));
        int numbers[12];
        // The -1 marks slots that were never written. Twelve slots keep numbers[c.expected] in
        // range even when 10 are filled.
        std::fill(std::begin(numbers), std::end(numbers), -1);
        ASSERT_EQ(GetVolumeDiskNumbers("C:\\", numbers, c.capacity), c.expected);
        for (int i = 0; i < c.expected; ++i)
            EXPECT_EQ(numbers[i], i);
        EXPECT_EQ(numbers[c.expected], -1) << "nothing written beyond the count";
    }
    // On a machine with default contents, a letter with no volume gives 0 disks.
    TestMachine machine;
    int numbers[10];
    EXPECT_EQ(GetVolumeDiskNumbers("Q:\\", numbers, 10), 0);
}

TEST(BootDisks, FindsTheEfiSystemPartitionOnGptAndMbrDisks) {
    // This makes 120 partitions with the EFI one at index 99, which FindEfiSystemPartition reports
    // as partition 100.
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 120; ++i)
        many.push_back(Partition(i == 99 ? "efi" : "basic"));
    struct Case {
        const char* name;
        nlohmann::json profile;
        int disk;
        int expected;
    };
    // Results are 1-based partition numbers, or -1 when there is none. When a disk has two EFI
    // partitions, the first one found is reported.
    const Case cases[] = {
        {"GPT, EFI first", qzutest::BaseProfile(), 0, 1},
        {"GPT, EFI third",
         WithDisk("gpt",
                  {Partition("msr"), Partition("basic"), Partition("efi"), Partition("efi")}),
         1, 3},
        {"MBR, type 0xEF second",
         WithDisk("mbr", {Partition("basic", "D", "volumes/D"), Partition("efi")}), 1, 2},
        {"MBR without", WithDisk("mbr", {Partition("basic"), Partition("recovery")}), 1, -1},
        {"GPT without", WithDisk("gpt", {Partition("msr"), Partition("basic")}), 1, -1},
        {"raw disk", WithDisk("raw", nlohmann::json::array()), 1, -1},
        {"no such disk", qzutest::BaseProfile(), 4, -1},
        {"GPT layout past the first buffer, EFI 100th", WithDisk("gpt", many), 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine(c.profile);
        EXPECT_EQ(FindEfiSystemPartition(c.disk), c.expected);
    }
}

// FirstFreeDriveLetter scans from A. C: from the base profile is always taken.
TEST(BootDisks, FirstFreeDriveLetter) {
    struct Case {
        const char* name;
        std::vector<std::string> letters; // of basic partitions on disk 1
        char expected;
    };
    const Case cases[] = {
        {"C only", {}, 'A'},
        {"C and D", {"D"}, 'A'},
        {"A, B and C", {"A", "B"}, 'D'},
        {"A and C", {"A"}, 'B'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json partitions = nlohmann::json::array();
        for (const std::string& letter : c.letters)
            partitions.push_back(Partition("basic", letter, "volumes/" + letter));
        TestMachine machine(WithDisk("mbr", partitions));
        EXPECT_EQ(FirstFreeDriveLetter(), c.expected);
    }

    // A letter the disk tool gives the EFI partition is in use until it is taken away again.
    TestMachine machine;
    // The diskpart script gives partition 1 of disk 0, the base profile's EFI partition, the
    // letter A.
    qzutest::WriteHostFile(machine.Host("C:\\Temp\\s.txt"),
                           "select disk 0\r\nselect part 1\r\nassign letter=A\r\n");
    RunAndCapture("diskpart -s C:\\Temp\\s.txt");
    EXPECT_EQ(FirstFreeDriveLetter(), 'B');
    qzutest::WriteHostFile(machine.Host("C:\\Temp\\s.txt"),
                           "select disk 0\r\nselect part 1\r\nremove letter=A\r\n");
    RunAndCapture("diskpart -s C:\\Temp\\s.txt");
    EXPECT_EQ(FirstFreeDriveLetter(), 'A');

    // Every letter from A to Y taken, and Z is the host root.
    nlohmann::json all = nlohmann::json::array();
    // This takes 24 letters besides C, which the base profile already holds; 0 means no letter is
    // free.
    for (char c = 'A'; c <= 'Y'; ++c)
        if (c != 'C')
            all.push_back(Partition("basic", std::string(1, c), std::string("volumes/") + c));
    TestMachine full(WithDisk("gpt", all));
    EXPECT_EQ(FirstFreeDriveLetter(), 0);
}

} // namespace
