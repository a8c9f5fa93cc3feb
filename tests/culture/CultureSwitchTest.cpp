// Switching the culture: which pack loads, which texts change, and what a failed switch leaves.
#include "CultureFixture.h"

#include "util/DebugTrace.h"

namespace qzutest {
namespace {

const std::string kProgramDir = QZU_PROGRAM_DIR;
const std::string kEnglishCancel = "<nobr>&nbsp;&nbsp;Cancel&nbsp;&nbsp;</nobr>";

// Debug traces written while `action` runs.
template <class F> std::string TraceOf(F action) {
    // TraceOf turns debug mode on and captures stderr only while action runs. Debug mode is turned
    // off again after the capture ends.
    SetDebugMode(true);
    testing::internal::CaptureStderr();
    action();
    std::string trace = testing::internal::GetCapturedStderr();
    SetDebugMode(false);
    return trace;
}

// After the switch, each general text equals the pack's string of the same id. Culture names and
// drive labels keep their English texts.
TEST_F(CultureTest, FrenchReloadsTheGeneralTextsOnly) {
    StartUp(kProgramDir);
    const CultureText english = culture();

    ASSERT_TRUE(culture().SwitchCulture(0x040C));
    EXPECT_EQ(g_UpdaterInfo.m_wCultureId, 0x040C);
    ASSERT_NE(culture().m_hLanguageDll, nullptr);
    EXPECT_EQ(g_UpdaterInfo.m_hResourceModule, culture().m_hLanguageDll);
    EXPECT_EQ(culture().GetCultureName(), "french");

    auto french = ReadPackStrings(PackSource("french"));
    for (const CultureTextField& f : CultureText::GeneralTexts())
        EXPECT_EQ(culture().*f.member, french.at(f.id)) << "string id " << f.id;
    ExpectSameTexts(culture(), english, CultureText::CultureNames());
    ExpectSameTexts(culture(), english, CultureText::DriveLabels());
    // Both about fields share one string id, so they stay equal after a switch.
    EXPECT_EQ(culture().m_strAbout, culture().m_strAboutTitle);
}

TEST_F(CultureTest, IdsMissingFromThePackKeepTheirEnglishTexts) {
    // The test packs folder holds a partial French pack.
    StartUp(QZU_TEST_PACKS_DIR);
    const CultureText english = culture();
    auto partial =
        ReadPackStrings(std::string(QZU_TEST_DATA) + "/langpacks/partial-french/strings.json");

    ASSERT_TRUE(culture().SwitchCulture(0x040C));
    for (const CultureTextField& f : CultureText::GeneralTexts()) {
        auto it = partial.find(f.id);
        // An id the pack has takes the pack's text, and an id it lacks keeps the text it had at
        // start-up.
        EXPECT_EQ(culture().*f.member, it != partial.end() ? it->second : english.*f.member)
            << "string id " << f.id;
    }
    // The pack also renames Japanese and a drive label: a switch must not take those.
    ExpectSameTexts(culture(), english, CultureText::CultureNames());
    ExpectSameTexts(culture(), english, CultureText::DriveLabels());
    // The display name stays the program's own text despite the pack's rename.
    EXPECT_EQ(culture().GetCultureDisplayName("japanese"), "日本語");
    // Both about fields take the same pack text, because they share one id.
    EXPECT_EQ(culture().m_strAbout, "À propos");
    EXPECT_EQ(culture().m_strAboutTitle, "À propos");
}

TEST_F(CultureTest, IdentifierChoosesThePackAndUnknownOnesGetEnglish) {
    struct Case {
        uint16_t langId;
        const char* culture;
        const char* texts; // the pack the loaded file was built from
    };
    // 0x7C04 loads traditionalchinese.dll, which is a copy of the French pack, so its texts are
    // French. 0x0404 and 0x1234 fall back to English just like 0x0409, yet m_wCultureId still
    // records the identifier that was requested.
    const Case cases[] = {
        {0x040C, "french", "french"},   {0x7C04, "traditionalchinese", "french"},
        {0x0404, "english", "english"}, {0x0409, "english", "english"},
        {0x1234, "english", "english"},
    };
    StartUp(MakePackFolder({{"english.dll", kProgramDir + "/english.dll"},
                            {"french.dll", kProgramDir + "/french.dll"},
                            {"traditionalchinese.dll", kProgramDir + "/french.dll"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.langId);
        ASSERT_TRUE(culture().SwitchCulture(c.langId));
        EXPECT_EQ(culture().GetCultureName(), c.culture);
        EXPECT_EQ(g_UpdaterInfo.m_wCultureId, c.langId);
        // String id 1087 is the pack entry that m_strCancel is compared with.
        EXPECT_EQ(culture().m_strCancel, ReadPackStrings(PackSource(c.texts)).at(1087));
    }
}

TEST_F(CultureTest, MissingPackKeepsTheCultureInUseAndItsPack) {
    StartUp(MakePackFolder({{"french.dll", kProgramDir + "/french.dll"}}));
    ASSERT_TRUE(culture().SwitchCulture(0x040C));
    win::HMODULE french = culture().m_hLanguageDll;
    const CultureText before = culture();

    std::string trace = TraceOf([&] { EXPECT_FALSE(culture().SwitchCulture(0x0413)); });
    // 1043 is 0x0413 written in decimal, which is how the trace prints the identifier.
    EXPECT_NE(trace.find("Culture - LoadCulture(1043, 0)\r\n"), std::string::npos) << trace;
    // The folder holds only french.dll, so the dutch pack path is reported as missing.
    std::string missing = g_UpdaterInfo.m_strInstallPath + "\\dutch.dll";
    EXPECT_NE(trace.find("Culture - LoadLanguage: File does not exist=" + missing + ".\n"),
              std::string::npos)
        << trace;
    EXPECT_EQ(culture().m_hLanguageDll, french);
    EXPECT_EQ(g_UpdaterInfo.m_hResourceModule, french);
    EXPECT_EQ(g_UpdaterInfo.m_wCultureId, 0x040C);
    EXPECT_EQ(culture().GetCultureName(), "french");
    ExpectSameTexts(culture(), before, AllCultureFields());
}

TEST_F(CultureTest, UnloadablePackLeavesTheProgramAsResourceModule) {
    std::string folder = MakePackFolder({{"french.dll", kProgramDir + "/french.dll"}});
    // dutch.dll exists here but is not a loadable module.
    WriteHostFile(folder + "/dutch.dll", "not a module\n");
    StartUp(folder);
    ASSERT_TRUE(culture().SwitchCulture(0x040C));

    std::string trace = TraceOf([&] { EXPECT_FALSE(culture().SwitchCulture(0x0413)); });
    // The French pack is released before the new load is tried, so the failure leaves no pack at
    // all.
    EXPECT_NE(trace.find("Culture - ReleaseLanguage: library Released.\n"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("Culture - LoadLanguage: Failed to load library.\n"), std::string::npos)
        << trace;
    EXPECT_EQ(culture().m_hLanguageDll, nullptr);
    EXPECT_EQ(g_UpdaterInfo.m_hResourceModule, nullptr);
    // Texts now come from the program's own table again.
    culture().LoadCultureTexts();
    EXPECT_EQ(culture().m_strCancel, kEnglishCancel);
}

TEST_F(CultureTest, DisplayNameOfEachCultureName) {
    const std::pair<const char*, const char*> cases[] = {
        {"english", "English"},
        {"dutch", "Nederlands"},
        {"french", "Français"},
        {"spanish", "Español"},
        {"italian", "Italiano"},
        {"german", "Deutsch"},
        {"danish", "Dansk"},
        {"polish", "Polski"},
        {"portuguese", "Português"},
        {"russian", "Русский"},
        {"swedish", "Svenska"},
        {"turkish", "Türkçe"},
        {"czech", "Čeština"},
        {"japanese", "日本語"},
        {"korean", "한국어"},
        {"simplifiedchinese", "简体中文"},
        {"traditionalchinese", "繁體中文"},
        {"Japanese", ""},
        {"chinese", ""},
        {"", ""},
    };
    StartUp(kProgramDir);
    // The cases show that lookup is case-sensitive: "Japanese" gives an empty name, just as
    // unknown and empty names do.
    for (const auto& [name, display] : cases)
        EXPECT_EQ(culture().GetCultureDisplayName(name), display) << name;
}

} // namespace
} // namespace qzutest
