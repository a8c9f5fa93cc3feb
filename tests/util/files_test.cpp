/*
 * Exercises the work-folder setup and the whole-file helpers against a TestMachine that maps
 * Windows paths onto host folders. BuildFoldersPath fills paths in the global g_UpdaterInfo,
 * choosing a private folder under TEMP or, when that one is missing or unsafe, on the system
 * drive. The WorkFolder fixture clears those paths first so no test sees another's. The file
 * helpers are checked for per-drive flush messages, refused input, UTF-16 output, byte-exact
 * reading and existence checks.
 */
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "util/DebugTrace.h"
#include "util/Files.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qzutest::TestMachine;

class WorkFolder : public ::testing::Test {
  protected:
    // g_UpdaterInfo outlives each test, so its paths are emptied and debug mode reset before every
    // run.
    void SetUp() override {
        g_UpdaterInfo.m_strTmpPath.clear();
        g_UpdaterInfo.m_strCssPath.clear();
        g_UpdaterInfo.m_strJsPath.clear();
        g_UpdaterInfo.m_strImgPath.clear();
        g_UpdaterInfo.m_strSystemRoot.clear();
        SetDebugMode(false);
    }
    void TearDown() override { SetDebugMode(false); }
};

// lstat describes a symbolic link itself rather than its target; on failure the zeroed stat gives
// mode 0.
mode_t ModeOf(const std::string& host) {
    struct stat st {};
    ::lstat(host.c_str(), &st);
    return st.st_mode;
}

// Without debug mode only the work folder is made, with permission bits 0700, and neither a CSS
// folder nor a CSS path appears.
TEST_F(WorkFolder, CreatedUnderTempForTheOwnerOnly) {
    TestMachine machine;
    ASSERT_EQ(BuildFoldersPath(), 1);
    EXPECT_EQ(g_UpdaterInfo.m_strTmpPath, "C:\\Temp\\QelvariZODUrizavu\\");
    EXPECT_EQ(ModeOf(machine.Host(g_UpdaterInfo.m_strTmpPath)) & 0777, 0700u);
    EXPECT_EQ(g_UpdaterInfo.m_strSystemRoot, "C:\\");
    EXPECT_TRUE(g_UpdaterInfo.m_strCssPath.empty());
    EXPECT_FALSE(qzutest::HostExists(machine.Host("C:\\Temp\\QelvariZODUrizavu\\CSS")));
}

TEST_F(WorkFolder, ExistingPrivateFolderIsReused) {
    TestMachine machine;
    std::string host = machine.Host("C:\\Temp\\QelvariZODUrizavu");
    ASSERT_EQ(::mkdir(host.c_str(), 0700), 0);
    qzutest::WriteHostFile(host + "/keep.txt", "kept");
    ASSERT_EQ(BuildFoldersPath(), 1);
    EXPECT_EQ(g_UpdaterInfo.m_strTmpPath, "C:\\Temp\\QelvariZODUrizavu\\");
    EXPECT_EQ(qzutest::ReadHostFile(host + "/keep.txt"), "kept");
}

// When TEMP names a folder that does not exist, the work folder goes in the root of the system
// drive.
TEST_F(WorkFolder, FallsBackToTheSystemDrive) {
    auto profile = qzutest::BaseProfile();
    profile["environment"]["TEMP"] = "C:\\Missing\\Temp";
    TestMachine machine(profile);
    std::filesystem::remove_all(machine.Host("C:\\Missing"));
    ASSERT_EQ(BuildFoldersPath(), 1);
    EXPECT_EQ(g_UpdaterInfo.m_strTmpPath, "C:\\QelvariZODUrizavu\\");
    EXPECT_TRUE(qzutest::HostExists(machine.Host("C:\\QelvariZODUrizavu")));
}

TEST_F(WorkFolder, UnsafeFoldersAreRefused) {
    struct Case {
        const char* name;
        void (*plant)(const std::string& host);
    };
    // Each case plants something unsafe at the folder's name; chmod follows mkdir because the
    // process umask can strip bits from the mode mkdir is given.
    const Case cases[] = {
        {"world-writable",
         [](const std::string& h) { ::mkdir(h.c_str(), 0777), ::chmod(h.c_str(), 0777); }},
        {"group-writable",
         [](const std::string& h) { ::mkdir(h.c_str(), 0770), ::chmod(h.c_str(), 0770); }},
        {"link", [](const std::string& h) { ::symlink("/tmp", h.c_str()); }},
        {"file", [](const std::string& h) { qzutest::WriteHostFile(h, "not a folder"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine;
        c.plant(machine.Host("C:\\Temp\\QelvariZODUrizavu"));
        // Under TEMP refused: the system drive's folder is used instead.
        ASSERT_EQ(BuildFoldersPath(), 1);
        EXPECT_EQ(g_UpdaterInfo.m_strTmpPath, "C:\\QelvariZODUrizavu\\");
        // Both unsafe: no work folder at all.
        std::string second = machine.Host("C:\\QelvariZODUrizavu");
        ::rmdir(second.c_str());
        // The empty folder the first call made is removed, so the same unsafe thing can be planted
        // on the system drive.
        c.plant(second);
        SetDebugMode(true);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(BuildFoldersPath(), 0);
        std::string log = ::testing::internal::GetCapturedStderr();
        SetDebugMode(false);
        EXPECT_NE(log.find("VaroRezizuruv--BuildFoldersPath: Failed to create TMP folder.\n"),
                  std::string::npos);
        // g_UpdaterInfo is not cleared between loop passes, so after the failed call the path from
        // the first call is still there.
        EXPECT_EQ(g_UpdaterInfo.m_strTmpPath, "C:\\QelvariZODUrizavu\\");
    }
}

// Debug mode also creates CSS, JS and IMG beneath the work folder and fills the CSS path.
TEST_F(WorkFolder, DebugModeAddsTheSubFolders) {
    TestMachine machine;
    SetDebugMode(true);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(BuildFoldersPath(), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_UpdaterInfo.m_strCssPath, "C:\\Temp\\QelvariZODUrizavu\\\\CSS");
    for (const char* sub : {"CSS", "JS", "IMG"})
        EXPECT_TRUE(
            qzutest::HostExists(machine.Host(std::string("C:\\Temp\\QelvariZODUrizavu\\") + sub)))
            << sub;
}

// The system root is the drive of the Windows folder, so D:\WINNT gives D:\.
TEST_F(WorkFolder, SystemRootFollowsTheWindowsFolder) {
    auto profile = qzutest::BaseProfile();
    profile["windows"]["windows_directory"] = "D:\\WINNT";
    TestMachine machine(profile);
    ASSERT_EQ(BuildFoldersPath(), 1);
    EXPECT_EQ(g_UpdaterInfo.m_strSystemRoot, "D:\\");
}

// Turns debug mode on only while the action runs and returns whatever it wrote to standard error.
std::string Traced(const std::function<void()>& action) {
    SetDebugMode(true);
    ::testing::internal::CaptureStderr();
    action();
    std::string log = ::testing::internal::GetCapturedStderr();
    SetDebugMode(false);
    return log;
}

// A second partition D is added; paths on C, in either letter case, log "Content flushed." while D
// logs "Content flushed to disk.", and each file holds exactly its three bytes.
TEST(WholeFiles, CommitModeDependsOnTheDrive) {
    auto profile = qzutest::BaseProfile();
    profile["disks"][0]["partitions"].push_back({{"letter", "D"}, {"folder", "volumes/D"}});
    TestMachine machine(profile);
    struct Case {
        const char* path;
        const char* flushed;
    };
    for (Case c : {Case{"C:\\a.bin", "Content flushed."}, Case{"c:\\b.bin", "Content flushed."},
                   Case{"D:\\c.bin", "Content flushed to disk."}}) {
        std::string log = Traced([&] { EXPECT_EQ(writeMemoryToFile(c.path, "abc", 3, 1), 1); });
        EXPECT_NE(log.find(c.flushed), std::string::npos) << c.path << log;
        EXPECT_EQ(qzutest::ReadHostFile(machine.Host(c.path)), "abc");
    }
}

// A zero length, a null path or null data each give 0 with a trace line and create no file; a
// missing parent folder also gives 0.
TEST(WholeFiles, RefusesEmptyOrMissingInput) {
    TestMachine machine;
    std::string log = Traced([&] {
        EXPECT_EQ(writeMemoryToFile("C:\\zero.bin", "abc", 0, 0), 0);
        EXPECT_EQ(writeMemoryToFile(nullptr, "abc", 3, 0), 0);
        EXPECT_EQ(writeMemoryToFile("C:\\null.bin", static_cast<const void*>(nullptr), 3, 0), 0);
    });
    EXPECT_NE(log.find("----> writeMemoryToFile: one of the params is NULL"), std::string::npos);
    EXPECT_FALSE(qzutest::HostExists(machine.Host("C:\\zero.bin")));
    EXPECT_EQ(writeMemoryToFile("C:\\NoSuchFolder\\x.bin", "abc", 3, 0), 0);
}

// Three UTF-16 units become six bytes, low byte first: U+00E9 as E9 00 and U+4E2D as 2D 4E, with
// no byte-order mark in front.
TEST(WholeFiles, WideTextIsLittleEndianWithoutMark) {
    TestMachine machine;
    const char16_t text[] = u"h\u00e9\u4e2d";
    ASSERT_EQ(writeMemoryToFile("C:\\main.html", text, 3, 0), 1);
    EXPECT_EQ(qzutest::ReadHostFile(machine.Host("C:\\main.html")),
              std::string("h\0\xe9\0\x2d\x4e", 6));
    // A zero before the given length ends the text and counts as a short write.
    const char16_t shortText[] = u"ab\0cd";
    EXPECT_EQ(writeMemoryToFile("C:\\short.html", shortText, 5, 0), 0);
}

// Embedded zeros and CRLF come back unchanged; an empty file gives a non-null buffer of size 0,
// released with free, while a missing file gives null, sets the size to 0 and reads as an empty
// string.
TEST(WholeFiles, ReadBackWholeAndEmpty) {
    TestMachine machine;
    std::string bytes("a\0b\r\nc", 6);
    qzutest::WriteHostFile(machine.Host("C:\\data.bin"), bytes);
    qzutest::WriteHostFile(machine.Host("C:\\empty.bin"), "");
    EXPECT_EQ(ReadFileToString("C:\\data.bin"), bytes);
    long size = -1;
    char* empty = readFileToMemory("C:\\empty.bin", &size);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(size, 0);
    std::free(empty);
    char* missing = readFileToMemory("C:\\missing.bin", &size);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(ReadFileToString("C:\\missing.bin"), "");
}

// Only files count: a folder, an absent file and a drive letter the machine lacks all give false.
TEST(WholeFiles, FileExistenceIgnoresFolders) {
    TestMachine machine;
    qzutest::WriteHostFile(machine.Host("C:\\present.txt"), "x");
    EXPECT_TRUE(isFileExist("C:\\present.txt"));
    EXPECT_FALSE(isFileExist("C:\\Temp"));
    EXPECT_FALSE(isFileExist("C:\\absent.txt"));
    EXPECT_FALSE(isFileExist("Q:\\unmapped.txt"));
}

TEST(ProductVersion, ComesFromTheVersionRecord) {
    TestMachine machine;
    EXPECT_EQ(GetProductVersion(nullptr), QZU_PRODUCT_VERSION);
}

} // namespace
