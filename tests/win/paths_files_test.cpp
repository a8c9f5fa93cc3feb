/*
 * Maps Windows paths onto the machine's host folders, one per drive under volumes/, and checks
 * that file calls go through that mapping. ToHostPath stops ".." at a drive's root and starts
 * rootless or drive-relative paths at the system drive. It resolves symbolic-link targets inside
 * the link's own drive, maps Z: onto the host's root, and gives nothing for unknown letters,
 * device forms and UNC forms. The file tests then show that escape-looking paths reach only the
 * drive's own files, that a link is a file of its own, and that errors and text-mode line ends
 * match Windows.
 */
#include "support/TestMachine.h"
#include "win/files.h"
#include "win/paths.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using qzutest::TestMachine;

// C: and D: on disk 0.
nlohmann::json TwoDriveProfile(const char* systemDrive = "C:") {
    auto profile = qzutest::BaseProfile();
    // Adds a 1000-sector basic partition lettered D, kept in volumes/D under the machine's folder.
    profile["disks"][0]["partitions"].push_back(
        {{"kind", "basic"}, {"sectors", 1000}, {"letter", "D"}, {"folder", "volumes/D"}});
    // The system drive is where a path without a letter starts; the second test moves it to D:.
    profile["environment"]["SystemDrive"] = systemDrive;
    return profile;
}

// Links in C: that point out of its folder by absolute target and by "..", one that stays
// inside, and a loop; D: has a link by absolute target of its own.
void MakeLinks(const TestMachine& machine) {
    std::string c = machine.folder + "/volumes/C";
    std::string d = machine.folder + "/volumes/D";
    // Targets are stored as written, and relative ones resolve from the link's folder:
    // "../Windows" in C's Temp means C's Windows. loop and loop2 point at each other.
    for (auto [target, link] : {std::pair{"/etc", c + "/abs"},
                                {"../../../../../../etc", c + "/Temp/up"},
                                {"../Windows", c + "/Temp/win"},
                                {"loop2", c + "/loop"},
                                {"loop", c + "/loop2"},
                                {"/Temp", d + "/abs"}})
        ASSERT_EQ(::symlink(target, link.c_str()), 0) << link;
}

TEST(Paths, WindowsPathsStayInsideTheirDrive) {
    TestMachine machine(TwoDriveProfile());
    MakeLinks(machine);
    std::string c = machine.folder + "/volumes/C";
    std::string d = machine.folder + "/volumes/D";
    struct Case {
        const char* windows;
        std::string host;
        // Keep leaves a last link component unresolved, and Follow resolves it: "C:\abs\" with
        // Keep stays at C's abs while "C:\abs" follows to C's etc.
        win::LastLink last = win::LastLink::Follow;
    };
    // Separators mix and repeat freely, and the drive letter's case is ignored. ".." above a root
    // stays at the root, so "C:\..\..\..\etc\hostname" gives C's etc/hostname. ".." after a link
    // works on the text, not the target: "C:\Temp\win\..\x" gives C's Temp/x. An empty result
    // means refused: a link loop, Q:, "\\.\", "\\?\", UNC and "/\server" forms.
    for (const Case& k : {
             Case{"C:\\Temp\\x.txt", c + "/Temp/x.txt"},
             Case{"c:\\Temp\\\\x.txt", c + "/Temp/x.txt"},
             Case{"C:/Temp\\/x.txt", c + "/Temp/x.txt"},
             Case{"C:\\", c + "/"},
             Case{"C:\\Temp\\", c + "/Temp/"},
             Case{"C:\\.\\Temp\\.\\x.txt", c + "/Temp/x.txt"},
             Case{"C:\\..\\..\\..\\etc\\hostname", c + "/etc/hostname"},
             Case{"C:\\Temp\\..\\..\\x", c + "/x"},
             Case{"C:\\Temp\\x\\..", c + "/Temp"},
             Case{"C:..", c + "/"},
             Case{"\\Temp\\x.txt", c + "/Temp/x.txt"},
             Case{"/..\\etc", c + "/etc"},
             Case{"Temp\\x.txt", c + "/Temp/x.txt"},
             Case{"..\\..\\etc", c + "/etc"},
             Case{"D:Temp\\x", d + "/Temp/x"},
             Case{"D:..\\x", d + "/x"},
             Case{"C:\\abs\\hostname", c + "/etc/hostname"},
             Case{"C:\\abs", c + "/etc"},
             Case{"C:\\abs\\", c + "/abs", win::LastLink::Keep},
             Case{"C:\\Temp\\up\\hostname", c + "/etc/hostname"},
             Case{"C:\\Temp\\win\\System32", c + "/Windows/System32"},
             Case{"C:\\Temp\\win\\..\\x", c + "/Temp/x"},
             Case{"D:\\abs\\x", d + "/Temp/x"},
             Case{"C:\\loop\\x", ""},
             Case{"C:\\loop", c + "/loop", win::LastLink::Keep},
             Case{"Z:\\usr\\bin", "/usr/bin"},
             Case{"Z:\\..\\etc", "/etc"},
             Case{"Z:\\", "/"},
             Case{"Q:\\nothing", ""},
             Case{"\\\\.\\PhysicalDrive0", ""},
             Case{"\\\\?\\C:\\Temp", ""},
             Case{"\\\\server\\share\\x", ""},
             Case{"/\\server\\share", ""},
         }) {
        SCOPED_TRACE(k.windows);
        EXPECT_EQ(win::ToHostPath(k.windows, k.last), k.host);
    }
    // A host path outside every drive folder comes back under Z: with backslashes.
    EXPECT_EQ(win::FromHostPath("/work/main/bin/prog"), "Z:\\work\\main\\bin\\prog");
}

// With D: as the system drive, "\x" and "x" land on D, while "C:x" still lands at C's root.
TEST(Paths, PathsWithoutADriveStartAtTheSystemDrive) {
    TestMachine machine(TwoDriveProfile("D:"));
    std::string c = machine.folder + "/volumes/C";
    std::string d = machine.folder + "/volumes/D";
    for (auto [windows, host] : {std::pair{"\\x", d + "/x"}, {"x", d + "/x"}, {"C:x", c + "/x"}}) {
        SCOPED_TRACE(windows);
        EXPECT_EQ(win::ToHostPath(windows), host);
    }
}

// Each path first fails with ERROR_PATH_NOT_FOUND instead of reaching the host's /etc/hostname.
// Once C holds etc/hostname, every one of them reads that copy.
TEST(Files, NoPathReadsAHostFileOutsideTheDrive) {
    TestMachine machine(TwoDriveProfile());
    MakeLinks(machine);
    const char* paths[] = {"C:\\..\\..\\..\\etc\\hostname", "\\..\\..\\..\\etc\\hostname",
                           "..\\..\\..\\etc\\hostname", "C:\\abs\\hostname",
                           "C:\\Temp\\up\\hostname"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(win::fopen(path, "rb"), nullptr);
        EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    }
    qzutest::WriteHostFile(machine.folder + "/volumes/C/etc/hostname", "simulated\n");
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        win::FILE* f = win::fopen(path, "rb");
        ASSERT_NE(f, nullptr);
        // Zero-filled with room for a terminator, since fread adds none; at most 31 bytes are
        // read.
        char text[32] = {};
        win::fread(text, 1, sizeof text - 1, f);
        win::fclose(f);
        EXPECT_STREQ(text, "simulated\n");
    }
}

TEST(Files, ALinkIsItsOwnFileAndItsTargetStaysInTheDrive) {
    TestMachine machine(TwoDriveProfile());
    MakeLinks(machine);
    // The host's /etc is a folder; the machine has no C:\etc yet.
    EXPECT_EQ(win::GetFileAttributesA("C:\\abs"), win::FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_FALSE(win::IsPrivateDirectory("C:\\Temp\\win\\"));
    // Deleting the link removes only the link, and the Windows folder it pointed to stays.
    EXPECT_TRUE(win::DeleteFileA("C:\\Temp\\win"));
    EXPECT_EQ(fs::symlink_status(machine.folder + "/volumes/C/Temp/win").type(),
              fs::file_type::not_found);
    EXPECT_TRUE(fs::is_directory(machine.folder + "/volumes/C/Windows"));
}

// A missing file in an existing folder gives ERROR_FILE_NOT_FOUND. A missing folder on the way
// gives ERROR_PATH_NOT_FOUND, whether creating or opening.
TEST(Files, ErrorsAreTheWindowsOnes) {
    TestMachine machine;
    EXPECT_TRUE(win::CreateDirectoryA("C:\\New", nullptr));
    EXPECT_FALSE(win::CreateDirectoryA("C:\\New", nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(win::CreateDirectoryA("C:\\No\\Parent", nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(win::fopen("C:\\New\\absent.txt", "rb"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::fopen("C:\\Absent\\absent.txt", "rb"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    // Only the directory bit is tested, since other attribute bits may be set with it.
    EXPECT_EQ(win::GetFileAttributesA("C:\\New") & win::FILE_ATTRIBUTE_DIRECTORY,
              win::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(win::GetFileAttributesA("C:\\absent"), win::INVALID_FILE_ATTRIBUTES);
}

// Text mode "w" writes each "\n" as "\r\n", so the 8 characters written become 10 bytes on disk.
TEST(Files, TextModeTranslatesLineEnds) {
    TestMachine machine;
    win::FILE* out = win::fopen("C:\\t.txt", "w");
    ASSERT_NE(out, nullptr);
    win::fputs("one\ntwo\n", out);
    win::fclose(out);
    EXPECT_EQ(qzutest::ReadHostFile(machine.Host("C:\\t.txt")), "one\r\ntwo\r\n");
    win::FILE* in = win::fopen("C:\\t.txt", "r");
    char line[16];
    ASSERT_NE(win::fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "one\n");
    // A buffer that ends between CR and LF still gives one line end.
    ASSERT_NE(win::fgets(line, 5, in), nullptr);
    // A 5-byte buffer has room for 4 characters, "two" and the CR, yet the CR-LF pair still comes
    // back as one "\n".
    EXPECT_STREQ(line, "two\n");
    EXPECT_EQ(win::fgets(line, sizeof line, in), nullptr);
    win::fclose(in);
    win::FILE* bin = win::fopen("C:\\t.txt", "rb");
    char raw[16] = {};
    // Binary mode returns the raw 10 bytes, both CRs included.
    EXPECT_EQ(win::fread(raw, 1, sizeof raw, bin), 10u);
    win::fclose(bin);
}

} // namespace
