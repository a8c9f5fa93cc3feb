// The boot loader menus: the program's templates, menus written for the selected drive and read
// back from "menu.lst", serial numbers that would change a kernel line refused, odd files read.
#include "boot/BootMenu.h"
#include "boot/BootMenuText.h"
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "support/Traced.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using qzutest::TestMachine;

constexpr const char* kTitle = "Qelvari ZOD Urizavu";

// Splits at '\n' with getline, so a final newline adds no empty element, a "\r" from CRLF stays on
// its line, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first line of `text` that starts with `word` once its indent is dropped; empty when none.
std::string LineStartingWith(const std::string& text, const std::string& word) {
    for (std::string line : Lines(text)) {
        // find_first_not_of returns npos for a line of blanks only; the ternary then erases
        // nothing, so such a line keeps its blanks. Only spaces are dropped, not tabs, so "
        // kernel /x" becomes "kernel /x" but "\tkernel /x" is left as it is.
        line.erase(
            0, line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' '));
        if (line.starts_with(word))
            return line;
    }
    return "";
}

// sizeof counts the terminating NUL, so the "NUL bytes" case builds its string from sizeof - 1
// bytes; that keeps the embedded NUL after "S" and drops the terminator, which building from the
// pointer alone would not do.
constexpr char kWithNul[] = "k qelvari.drive=S\0 1\nboot";

class BootMenuTest : public ::testing::Test {
  protected:
    // The templates are loaded again before each test because some tests clear or replace them.
    // Device 2 is selected and given a serial, so the written menus carry that serial. The pending
    // command starts as "untouched" so that a test can see whether reading a menu changed it.
    void SetUp() override {
        LoadBootMenuTemplates();
        g_UpdaterInfo.m_strSystemRoot = "C:\\";
        g_UpdaterInfo.m_strPendingBootCommand = "untouched";
        g_UpdaterInfo.m_iDeviceSelected = 2;
        SetSerial("S4EWNX0J123456");
    }
    // g_UpdaterInfo is a global shared with the other test files, so the serial and the selection
    // are put back here. The templates are not restored because SetUp reloads them.
    void TearDown() override {
        SetSerial("");
        g_UpdaterInfo.m_iDeviceSelected = 0;
        g_UpdaterInfo.m_strPendingBootCommand.clear();
    }
    // Zeroing the whole field first means a shorter serial leaves no bytes of the one before it.
    // At most 20 bytes are copied and no terminator is added, so a 20-character serial takes all
    // 20 of those bytes.
    static void SetSerial(const std::string& serial) {
        char* field = g_UpdaterInfo.m_arrDevices[2].m_rec.serial;
        std::memset(field, 0, sizeof g_UpdaterInfo.m_arrDevices[2].m_rec.serial);
        std::memcpy(field, serial.data(), std::min<size_t>(serial.size(), 20));
    }
    // Maps the Windows path to its file in the machine's host folder and returns that file's
    // bytes.
    std::string Menu(const char* name) const { return qzutest::ReadHostFile(machine.Host(name)); }

    TestMachine machine;
};

TEST_F(BootMenuTest, TemplatesMeetWhatThePlacementAndTheReaderRelyOn) {
    const std::string& grub = g_UpdaterInfo.m_strGrubTemplate;
    const std::string& lst = g_UpdaterInfo.m_strMenuLstTemplate;
    ASSERT_FALSE(grub.empty());
    ASSERT_FALSE(lst.empty());
    // front() is only reached on a non-empty vector because the ASSERT_FALSE checks above end the
    // test on an empty template.
    EXPECT_NE(Lines(grub).front().find("Qelvari"), std::string::npos);
    EXPECT_EQ(LineStartingWith(grub, "linux "),
              "linux /EFI/Boot/vmlinuz quiet qelvari.drive= qelvari.command=");
    EXPECT_EQ(LineStartingWith(grub, "initrd "), "initrd /EFI/Boot/zodurizavu.gz");
    EXPECT_NE(grub.find("\"<TITLE/>\""), std::string::npos);

    // GRLDR: drive before command at the end of the kernel line, "boot" as the next command.
    std::vector<std::string> lines = Lines(lst);
    // An iterator is used rather than LineStartingWith because the line after the kernel line must
    // be checked too; the ASSERT_NE on kernel + 1 guards the kernel[1] read.
    auto kernel = std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.starts_with("kernel "); });
    ASSERT_NE(kernel, lines.end());
    EXPECT_EQ(*kernel, "kernel /EFI/Boot/vmlinuz quiet qelvari.drive= qelvari.command=");
    ASSERT_NE(kernel + 1, lines.end());
    EXPECT_EQ(kernel[1], "boot");
    EXPECT_EQ(LineStartingWith(lst, "initrd "), "initrd /EFI/Boot/zodurizavu.gz");
    EXPECT_EQ(LineStartingWith(lst, "title "), "title <TITLE/>");
}

TEST_F(BootMenuTest, MenusWrittenForTheSelectedDriveAndReadBack) {
    struct Case {
        const char* name;
        std::string serial;
        std::string command;
        std::string kernelEnd; ///< how the written kernel line ends
        std::string drive;     ///< read back
        std::string pending;   ///< m_strPendingBootCommand afterwards
    };
    // The pending column holds what ReadPendingBootMenu stores, and it differs from the command
    // written whenever the serial itself contains "=". For example, serial "AB=CD" reads back
    // drive "AB=CD" and command "CD qelvari.command=ffu".
    const Case cases[] = {
        {"ordinary", "S4EWNX0J123456", "ffu", "qelvari.drive=S4EWNX0J123456 qelvari.command=ffu",
         "S4EWNX0J123456", "ffu"},
        {"full 20 characters", "ABCDEFGHIJ0123456789", "ffu",
         "qelvari.drive=ABCDEFGHIJ0123456789 qelvari.command=ffu", "ABCDEFGHIJ0123456789", "ffu"},
        // The reader takes the command from after the serial's own "=".
        {"serial with =", "AB=CD", "ffu", "qelvari.drive=AB=CD qelvari.command=ffu", "AB=CD",
         "CD qelvari.command=ffu"},
        {"empty command", "S1", "", "qelvari.drive=S1 qelvari.command=", "S1", ""},
        // A serial that holds a marker is not filled a second time.
        {"serial naming the command key", "qelvari.command=x", "ffu",
         "qelvari.drive=qelvari.command=x qelvari.command=ffu", "", "x qelvari.command=ffu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSerial(c.serial);
        // Reset on every pass so that a value left by the case before cannot pass as this case's
        // result; the "empty command" case then shows that the reader stores "".
        g_UpdaterInfo.m_strPendingBootCommand = "untouched";
        // "C:" has no trailing separator, yet the file lands at C:\menu.lst, so the writer adds
        // the separator itself. grub.cfg goes to C:\Temp and is not what ReadPendingBootMenu
        // reads.
        WriteBootMenu("menu.lst", kTitle, "C:", c.command);
        WriteBootMenu("grub.cfg", kTitle, "C:\\Temp", c.command);
        std::string lst = Menu("C:\\menu.lst");
        std::string grub = Menu("C:\\Temp\\grub.cfg");
        EXPECT_EQ(LineStartingWith(lst, "kernel "),
                  "kernel /EFI/Boot/vmlinuz quiet " + c.kernelEnd);
        EXPECT_EQ(LineStartingWith(lst, "title "), std::string("title ") + kTitle);
        EXPECT_EQ(LineStartingWith(grub, "linux "), "linux /EFI/Boot/vmlinuz quiet " + c.kernelEnd);
        EXPECT_NE(grub.find(std::string("menuentry \"") + kTitle + "\""), std::string::npos);
        EXPECT_EQ(ReadPendingBootMenu(), c.drive);
        EXPECT_EQ(g_UpdaterInfo.m_strPendingBootCommand, c.pending);
    }
}

// Each serial holds one character the writer refuses: a blank, a quote, a line end, a control
// byte, a non-ASCII byte, the title marker, or another punctuation mark. For each one, neither
// file may be written and the trace must name the file.
TEST_F(BootMenuTest, SerialsThatWouldChangeTheKernelLineAreRefused) {
    const char* const serials[] = {"S4 EWNX", "S4\"EW",  "S4'EW",   "S4\nboot", "S4\r",
                                   "S4\tEW",  "S4;EW",   "S4$root", "S4\\EW",   "S4#EW",
                                   "S4{EW}",  "S4`EW`",  "S4|EW",   "S4&EW",    "S4<TITLE/>",
                                   "S4\x01",  "\xc3\xa9"};
    for (const char* serial : serials) {
        SCOPED_TRACE(::testing::PrintToString(std::string(serial)));
        SetSerial(serial);
        for (const char* name : {"menu.lst", "grub.cfg"}) {
            // Traced captures the trace output written during the call, so the refusal message can
            // be searched for.
            std::string trace = qzutest::Traced([&] { WriteBootMenu(name, kTitle, "C:", "ffu"); });
            EXPECT_FALSE(qzutest::HostExists(machine.Host(std::string("C:\\") + name)));
            EXPECT_NE(trace.find(std::string("WriteBootMenu: ") + name + " not written"),
                      std::string::npos)
                << trace;
        }
    }
    // A command or title of the caller that would do the same is refused as well.
    SetSerial("S4EWNX0J123456");
    // The command carries a second drive key, and the title holds a quote, a brace and a newline;
    // both are refused like the serials above.
    WriteBootMenu("menu.lst", kTitle, "C:", "ffu qelvari.drive=OTHER");
    WriteBootMenu("grub.cfg", "Q\" {\n}", "C:", "ffu");
    EXPECT_FALSE(qzutest::HostExists(machine.Host("C:\\menu.lst")));
    EXPECT_FALSE(qzutest::HostExists(machine.Host("C:\\grub.cfg")));
}

// An empty template yields no file at all, not an empty file.
TEST_F(BootMenuTest, NoFileForAnEmptyTemplate) {
    g_UpdaterInfo.m_strMenuLstTemplate.clear();
    g_UpdaterInfo.m_strGrubTemplate.clear();
    WriteBootMenu("menu.lst", kTitle, "C:", "ffu");
    WriteBootMenu("grub.cfg", kTitle, "C:", "ffu");
    EXPECT_FALSE(qzutest::HostExists(machine.Host("C:\\menu.lst")));
    EXPECT_FALSE(qzutest::HostExists(machine.Host("C:\\grub.cfg")));
}

// Only the exact lower-case "menu.lst" selects the menu.lst template; "MENU.LST" is filled from
// the grub template. The one-line templates show the serial filled in: "L qelvari.drive=\n"
// becomes "L qelvari.drive=S4EWNX0J123456\n".
TEST_F(BootMenuTest, MenuLstTemplateOnlyForThatExactName) {
    g_UpdaterInfo.m_strMenuLstTemplate = "L qelvari.drive=\n";
    g_UpdaterInfo.m_strGrubTemplate = "G qelvari.drive=\n";
    WriteBootMenu("menu.lst", kTitle, "C:", "");
    WriteBootMenu("MENU.LST", kTitle, "C:\\Temp", "");
    EXPECT_EQ(Menu("C:\\menu.lst"), "L qelvari.drive=S4EWNX0J123456\n");
    EXPECT_EQ(Menu("C:\\Temp\\MENU.LST"), "G qelvari.drive=S4EWNX0J123456\n");
}

// FillBootMenu takes the drive, the command and the title in that order. Every marker is filled
// and keeps its key, and an inserted value is not scanned again. For example,
// "<TITLE/><TITLE/>qelvari.command=" with title "T T" gives "T TT Tqelvari.command=ffu".
TEST(BootMenuText, MarkersFilledLeftToRight) {
    struct Case {
        const char* name;
        const char* menuTemplate;
        const char* expected;
    };
    const Case cases[] = {
        {"drive marker twice", "a qelvari.drive= b qelvari.drive=\n",
         "a qelvari.drive=S1 b qelvari.drive=S1\n"},
        {"no title marker",
         "kernel qelvari.drive= qelvari.command=", "kernel qelvari.drive=S1 qelvari.command=ffu"},
        {"title twice, markers touching", "<TITLE/><TITLE/>qelvari.command=qelvari.drive=",
         "T TT Tqelvari.command=ffuqelvari.drive=S1"},
        {"a cut marker stays as it is", "qelvari.drive qelvari.command <TITLE/",
         "qelvari.drive qelvari.command <TITLE/"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The title "T T" holds a blank and is still filled, so FillBootMenu does not refuse such
        // text on its own.
        EXPECT_EQ(FillBootMenu(c.menuTemplate, "S1", "ffu", "T T"), c.expected);
    }
}

// These cases show that a drive is taken only when the key is not at the start of the text and a
// "boot" line follows its line. The value is trimmed ("  S1 \t" gives "S1") and ends at the
// command key, and a command is found only after the drive key. With CRLF lines the command keeps
// its "\r".
TEST(BootMenuText, PendingMenuFromOddTexts) {
    struct Case {
        const char* name;
        std::string menu;
        std::string drive;
        std::optional<std::string> command;
    };
    const Case cases[] = {
        {"missing file", "", "", std::nullopt},
        {"key at the very start", "qelvari.drive=S1 qelvari.command=ffu\nboot\n", "", std::nullopt},
        {"no boot after the key", "boot\nkernel qelvari.drive=S1 qelvari.command=ffu\n", "",
         std::nullopt},
        {"boot right after the key", "k qelvari.drive=boot", "", std::nullopt},
        {"no command key", "k qelvari.drive=  S1 \t\nboot", "S1", std::nullopt},
        {"CRLF lines", "k qelvari.drive=S1 qelvari.command=ffu\r\nboot\r\n", "S1", "ffu\r"},
        {"command key before the drive key", "k qelvari.command=ffu qelvari.drive=S1\nboot", "S1",
         std::nullopt},
        {"only the first drive key counts",
         "k qelvari.drive=S1 qelvari.command=a\nboot\nk qelvari.drive=S2\nboot", "S1", "a"},
        {"NUL bytes", std::string(kWithNul, sizeof kWithNul - 1), std::string("S\0 1", 4),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // command is std::nullopt when no command key was found, which is distinct from an empty
        // command.
        PendingBootMenu pending = ParsePendingBootMenu(c.menu);
        EXPECT_EQ(pending.drive, c.drive);
        EXPECT_EQ(pending.command, c.command);
    }
}

// When the file is missing, or yields no drive, ReadPendingBootMenu returns "" and leaves the
// pending command as SetUp set it.
TEST_F(BootMenuTest, PendingMenuMissingLeavesTheCommand) {
    EXPECT_EQ(ReadPendingBootMenu(), "");
    EXPECT_EQ(g_UpdaterInfo.m_strPendingBootCommand, "untouched");
    qzutest::WriteHostFile(machine.Host("C:\\menu.lst"), "\x7f\x00\xff qelvari.drive=");
    EXPECT_EQ(ReadPendingBootMenu(), "");
    EXPECT_EQ(g_UpdaterInfo.m_strPendingBootCommand, "untouched");
}

} // namespace
