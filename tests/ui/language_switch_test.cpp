// The culture switch on the language page, in the program's own window: every culture redraws
// the page in its language, marked with its script, and English comes back; the choices stay
// the seventeen display names loaded at start-up, with the culture in use checked.
#include "language_pages.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using qzutest::CulturePack;

// The display-name string of each culture.
const std::map<std::string, unsigned> kDisplayNameIds = {{"english", 5011},
                                                         {"french", 5012},
                                                         {"dutch", 5013},
                                                         {"spanish", 5014},
                                                         {"italian", 5015},
                                                         {"german", 5016},
                                                         {"portuguese", 5017},
                                                         {"turkish", 5018},
                                                         {"russian", 5019},
                                                         {"polish", 5020},
                                                         {"danish", 5021},
                                                         {"czech", 5022},
                                                         {"swedish", 5023},
                                                         {"japanese", 5024},
                                                         {"korean", 5025},
                                                         {"simplifiedchinese", 5026},
                                                         {"traditionalchinese", 5027}};

// How the page marks the script of an East Asian culture's texts, and the face that then draws
// its Han characters (glyph forms and punctuation differ between the four). Other cultures
// leave the page unmarked.
struct Script {
    std::string lang;
    std::string face;
};
const std::map<std::string, Script> kScripts = {
    {"japanese", {"ja", "Noto Sans CJK JP"}},
    {"korean", {"ko", "Noto Sans CJK KR"}},
    {"simplifiedchinese", {"zh-Hans", "Noto Sans CJK SC"}},
    {"traditionalchinese", {"zh-Hant", "Noto Sans CJK TC"}}};

// Texts the language page shows in the culture in use: its title, the header's title and the
// menu's title.
constexpr unsigned kChooseLanguage = 5028;
constexpr unsigned kLanguage = 4027;
constexpr unsigned kOptions = 1118;

const CulturePack& Pack(const std::vector<CulturePack>& packs, const std::string& name) {
    return *std::ranges::find(packs, name, &CulturePack::name);
}

// The page's language mark and the first East Asian face of its font list ("" when none).
Script PageScript(qzutest::PageDriver& page) {
    nlohmann::json found = nlohmann::json::parse(
        page.Value("[document.documentElement.lang, (getComputedStyle(document.body).fontFamily"
                   ".split(',').map(f => f.trim().replace(/[\"']/g, ''))"
                   ".find(f => f.includes('CJK')) || '')]"),
        nullptr, false);
    if (!found.is_array() || found.size() != 2)
        return {"?", "?"};
    return {found[0].get<std::string>(), found[1].get<std::string>()};
}

// [id, name] of every choice on the language page, in page order.
nlohmann::json Choices(qzutest::PageDriver& page) {
    return nlohmann::json::parse(
        page.Value("Array.from(document.querySelectorAll('#CultureLayer .cultureTop input'))"
                   ".map(i => [i.value, i.parentElement.innerText.trim()])"),
        nullptr, false);
}

TEST(LanguageSwitch, EveryCultureRedrawsThePageInItsLanguageAndEnglishComesBack) {
    qzutest::ProgramWindow window;
    const std::vector<CulturePack> packs = qzutest::CulturePacks();
    const CulturePack& english = Pack(packs, "english");
    nlohmann::json choices = nlohmann::json::array();
    for (const CulturePack& pack : packs) {
        SCOPED_TRACE(pack.name);
        ASSERT_TRUE(kDisplayNameIds.contains(pack.name));
        choices.push_back(
            {std::to_string(pack.langId), english.texts.at(kDisplayNameIds.at(pack.name))});
    }
    ASSERT_EQ(choices.size(), kDisplayNameIds.size()) << "a culture is missing from the table";

    // Every other culture in table order, then back to English.
    std::vector<const CulturePack*> walk;
    for (const CulturePack& pack : packs)
        if (&pack != &english)
            walk.push_back(&pack);
    walk.push_back(&english);

    window.Run([&](qzutest::PageDriver& page) {
        for (const CulturePack* pack : walk) {
            SCOPED_TRACE(pack->name);
            qzutest::ChooseCulture(page, pack->langId);
            std::string own =
                qzutest::TextOnlyThisPackHas(*pack, packs, {kChooseLanguage, kLanguage, kOptions});
            ASSERT_FALSE(own.empty()) << "the language page has no text of this pack alone";
            EXPECT_EQ(
                page.Value("document.body.innerText.includes(" + nlohmann::json(own).dump() + ")"),
                "true")
                << own;
            EXPECT_EQ(page.Text("#CultureLayer .titleSub"), pack->texts.at(kChooseLanguage));
            EXPECT_EQ(page.Text("#HeaderTitle"), pack->texts.at(kLanguage));
            EXPECT_EQ(page.Text(".menu > ul > li > a"), pack->texts.at(kOptions));
            const Script expected =
                kScripts.contains(pack->name) ? kScripts.at(pack->name) : Script{};
            const Script shown = PageScript(page);
            EXPECT_EQ(shown.lang, expected.lang);
            if (!expected.face.empty()) {
                EXPECT_EQ(shown.face, expected.face);
            }
            EXPECT_EQ(Choices(page), choices);
            EXPECT_EQ(page.Value("Array.from(document.querySelectorAll('#CultureLayer "
                                 "input:checked')).map(i => i.value)"),
                      nlohmann::json::array({std::to_string(pack->langId)}).dump());
        }
    });
}

} // namespace
