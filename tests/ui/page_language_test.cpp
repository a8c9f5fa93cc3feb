// The language page: seventeen choices in rows of three, a choice redraws the page in its
// language at once, a language whose pack is missing changes nothing, and OK goes home.
#include "ProgramPage.h"

#include "core/UpdaterInfo.h"
#include "ui/CGuiDriver.h"

#include <gtest/gtest.h>

namespace {

using qzutest::PageDriver;

// This choice's pack is never written to the packs folder, so choosing it must leave the language
// in force unchanged.
constexpr int kGerman = 1031;

// Per row of the choices: [choices, cells].
constexpr const char* kRows =
    "Array.prototype.map.call(document.querySelectorAll('#CultureLayer .cultureTop tr'),"
    " function (r) { return [r.querySelectorAll('input').length, r.cells.length]; })";
constexpr const char* kNames =
    "Array.prototype.map.call(document.querySelectorAll('#CultureLayer .cultureTop span'),"
    " function (s) { return s.innerText.trim(); })";
// The values of the checked inputs. The values are strings, so Checked builds a one-element JSON
// array of the id as text; for example, Checked(1031) gives ["1031"].
constexpr const char* kChecked =
    "Array.prototype.map.call(document.querySelectorAll('#CultureLayer input:checked'),"
    " function (i) { return i.value; })";

std::string Checked(int cultureId) {
    return nlohmann::json::array({std::to_string(cultureId)}).dump();
}

TEST(LanguagePage, ChoicesRedrawThePageInTheirLanguage) {
    qzutest::ProgramWindow window;
    // Packs for English and French only: German is missing.
    for (const char* pack : {"english.dll", "french.dll"})
        qzutest::WriteHostFile(window.machine.Host(std::string("C:\\Packs\\") + pack),
                               qzutest::ReadHostFile(std::string(QZU_PROGRAM_DIR "/") + pack));
    // Points the program at the folder where only the English and French packs were written.
    g_UpdaterInfo.m_strInstallPath = "C:\\Packs";
    const Culture& culture = g_UpdaterInfo.m_culture;
    // The display names are collected before any choice is made. Every case then expects them
    // unchanged, so the names do not follow the language in force.
    nlohmann::json names = nlohmann::json::array();
    for (int i = 0; i < culture.m_nCultureCount; ++i)
        names.push_back(culture.GetCultureDisplayName(culture.m_arrCulture[i].strDll));

    window.Run([&](PageDriver& page) {
        page.Run("external.NavCulture()");
        EXPECT_EQ(t_GuiMainWnd->m_Progress_Info, 4);
        EXPECT_EQ(page.Text("#HeaderTitle"), "Language");
        EXPECT_EQ(page.Text("#CultureLayer .titleSub"), "Choose Your Language");
        // Seventeen choices fill five rows of three, and the sixth row holds two choices but still
        // three cells.
        EXPECT_EQ(page.Value(kRows), "[[3,3],[3,3],[3,3],[3,3],[3,3],[2,3]]")
            << "seventeen choices, the last row filled up";
        EXPECT_EQ(page.Value(kNames), names.dump());
        EXPECT_EQ(page.Value(kChecked), Checked(pagetest::kEnglish)) << "the language in force";
        EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});

        struct Case {
            int choice;
            int inForce;
            const char* header;
            const char* title;
            const char* menuItem;
        } cases[] = {
            {pagetest::kFrench, pagetest::kFrench, "Langue", "Choisissez votre langue", "À propos"},
            {kGerman, pagetest::kFrench, "Langue", "Choisissez votre langue", "À propos"},
            {pagetest::kEnglish, pagetest::kEnglish, "Language", "Choose Your Language", "About"},
            {pagetest::kFrench, pagetest::kFrench, "Langue", "Choisissez votre langue", "À propos"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.choice);
            ASSERT_TRUE(pagetest::ChooseLanguage(page, c.choice));
            EXPECT_EQ(t_GuiMainWnd->m_Progress_Info, 4) << "still the language page";
            EXPECT_EQ(g_UpdaterInfo.m_wCultureId, c.inForce);
            EXPECT_EQ(page.Value(kChecked), Checked(c.inForce));
            EXPECT_EQ(page.Text("#HeaderTitle"), c.header);
            EXPECT_EQ(page.Text("#CultureLayer .titleSub"), c.title);
            EXPECT_EQ(pagetest::TextOf(page, ".lastMenu a"), c.menuItem);
            EXPECT_EQ(page.Value(kNames), names.dump()) << "the names stay as they were";
            EXPECT_EQ(pagetest::LayoutFaults(page), std::vector<std::string>{});
        }

        // OK goes home, in the language chosen.
        EXPECT_TRUE(pagetest::RunUntil(page, "document.querySelector('.okCultureLayer a').click()",
                                       [] { return t_GuiMainWnd->m_Progress_Info == 5; }));
        EXPECT_FALSE(page.Visible("#CultureLayer"));
        // The header is expected in French because the last case chose French.
        EXPECT_EQ(page.Text("#HeaderTitle"), "Mise à jour du micrologiciel");
        EXPECT_EQ(pagetest::TextOf(page, ".fwDescription"),
                  pagetest::PlainText(page, culture.m_strProgramIntro));
        EXPECT_EQ(page.Text(".driveSelected"), "Qelvari QX500 256GB");
    });
}

} // namespace
