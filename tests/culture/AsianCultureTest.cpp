// East Asian cultures: selectable only when Windows XP has their language group.
#include "CultureFixture.h"

#include "win/dialogs.h"

namespace qzutest {
namespace {

// The program directory holds the language packs that StartUp reads.
const std::string kProgramDir = QZU_PROGRAM_DIR;

// SupportedFlag finds the first table entry whose strDll equals name and returns its bSupported.
// An absent name returns -1 and records a failure, so a missing culture cannot pass as 0 or 1.
int SupportedFlag(const Culture& culture, const std::string& name) {
    for (int i = 0; i < culture.m_nCultureCount; ++i)
        if (culture.m_arrCulture[i].strDll == name)
            return culture.m_arrCulture[i].bSupported;
    ADD_FAILURE() << name << " is not in the culture table";
    return -1;
}

TEST_F(CultureTest, AsianCulturesFollowTheInstalledGroupsOnXpOnly) {
    struct Case {
        int windowsVersion;
        std::vector<int> groups;
        int japanese, korean, simplifiedChinese, traditionalChinese;
    };
    // On XP, the cases show that group 7 enables Japanese, group 9 enables traditional Chinese,
    // and groups 8 and 10 together enable Korean and simplified Chinese. Group 1 enables none of
    // them. On Windows 7 all four are supported with no groups installed.
    const Case cases[] = {
        {WINDOWS_XP, {}, 0, 0, 0, 0},      {WINDOWS_XP, {1, 7}, 1, 0, 0, 0},
        {WINDOWS_XP, {8, 10}, 0, 1, 1, 0}, {WINDOWS_XP, {9}, 0, 0, 0, 1},
        {WINDOWS_7, {}, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "version " << c.windowsVersion << ", " << c.groups.size() << " groups");
        StartUp(kProgramDir, c.windowsVersion, MachineProfile(c.windowsVersion, c.groups));
        // The table must hold 17 cultures. The loop below requires the first 13 entries to be
        // supported in every case.
        ASSERT_EQ(culture().m_nCultureCount, 17);
        EXPECT_EQ(SupportedFlag(culture(), "japanese"), c.japanese);
        EXPECT_EQ(SupportedFlag(culture(), "korean"), c.korean);
        EXPECT_EQ(SupportedFlag(culture(), "simplifiedchinese"), c.simplifiedChinese);
        EXPECT_EQ(SupportedFlag(culture(), "traditionalchinese"), c.traditionalChinese);
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(culture().m_arrCulture[i].bSupported, 1) << culture().m_arrCulture[i].strDll;
    }
}

// Groups 1, 8, 9 and 10 are installed but 7 is not, and japanese.dll is a copy of the French pack.
TEST_F(CultureTest, XpWithoutTheJapaneseGroupRefusesJapanese) {
    // The pack is there, so only the missing language group can refuse it.
    StartUp(MakePackFolder({{"french.dll", kProgramDir + "/french.dll"},
                            {"japanese.dll", kProgramDir + "/french.dll"}}),
            WINDOWS_XP, MachineProfile(WINDOWS_XP, {1, 8, 9, 10}));
    // French is loaded first so that the refused switch has a culture and a module to keep.
    ASSERT_TRUE(culture().SwitchCulture(0x040C));
    win::HMODULE french = culture().m_hLanguageDll;
    const CultureText before = culture();

    EXPECT_FALSE(culture().SwitchCulture(0x0411));
    const std::string text =
        "To switch to Chinese, Japanese or Korean, please install the Asian Language Pack.";
    // Exactly one message box must be shown, carrying this text.
    EXPECT_EQ(m_machine->MessageBoxTexts(), std::vector<std::string>{text});
    for (const auto& event : m_machine->Events()) {
        if (event.value("kind", "") != "messagebox")
            continue;
        EXPECT_EQ(event.value("caption", ""), "Qelvari ZOD Urizavu");
        // Only the icon bits of the box type (mask 0xF0) are compared, so other style bits do not
        // matter.
        EXPECT_EQ(event.value("type", 0u) & 0xF0, win::MB_ICONERROR);
    }
    EXPECT_EQ(culture().m_hLanguageDll, french);
    EXPECT_EQ(g_UpdaterInfo.m_hResourceModule, french);
    EXPECT_EQ(g_UpdaterInfo.m_wCultureId, 0x040C);
    EXPECT_EQ(culture().GetCultureName(), "french");
    // All 452 fields, not just the general texts, must be unchanged after the refusal.
    ExpectSameTexts(culture(), before, AllCultureFields());
}

} // namespace
} // namespace qzutest
