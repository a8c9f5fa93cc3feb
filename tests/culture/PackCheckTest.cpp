// Every language pack in langpacks/ against the English table, and what the check catches.
#include "PackCheck.h"
#include "CultureFixture.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace qzutest {
namespace {

// Culture folders of langpacks/, English among them.
std::vector<std::string> PackFolders() {
    // Lists only the folders, by name alone, so any loose file in langpacks/ is ignored.
    // directory_iterator throws std::filesystem::filesystem_error when the folder cannot be
    // opened, so a wrong LangpacksFolder() fails the test before the French check can.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(LangpacksFolder()))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    // directory_iterator gives no set order, so sorting keeps the order of checks and traces the
    // same on every run.
    std::ranges::sort(names);
    return names;
}

// Pack keys are JSON object keys, so each numeric culture-name id is turned into its decimal
// string to match them. These are the ids CheckPack requires to stay exactly as English.
std::set<std::string> CultureNameIds() {
    std::set<std::string> ids;
    for (const CultureTextField& f : CultureText::CultureNames())
        ids.insert(std::to_string(f.id));
    return ids;
}

// How each language quotes a name, and French spacing.
const std::map<std::string, Typography> kTypography = {
    {"czech", {"„", "“"}},
    {"danish", {"»", "«"}},
    {"dutch", {"‘", "’"}},
    {"french", {"«\u202F", "\u202F»", true}},
    {"german", {"„", "“"}},
    {"italian", {"“", "”"}},
    {"japanese", {"「", "」"}},
    {"korean", {"‘", "’"}},
    {"polish", {"„", "”"}},
    {"portuguese", {"“", "”"}},
    {"russian", {"«", "»"}},
    {"simplifiedchinese", {"“", "”"}},
    {"spanish", {"«", "»"}},
    {"swedish", {"”", "”"}},
    {"traditionalchinese", {"「", "」"}},
    {"turkish", {"“", "”"}},
};

// Prints each fault on its own indented line as "[id] what", with an empty id for a whole-file
// fault. No faults give an empty string, so comparing with "" both checks and prints everything
// found.
std::string Describe(const std::vector<PackFault>& faults) {
    std::string out;
    for (const PackFault& fault : faults)
        out += "\n  [" + fault.id + "] " + fault.what;
    return out;
}

TEST_F(CultureTest, EveryPackKeepsTheEnglishTable) {
    StartUp(QZU_PROGRAM_DIR);
    // A folder name must match a culture's strDll exactly, case included, or the program never
    // loads that pack.
    std::set<std::string> cultures;
    for (int i = 0; i < culture().m_nCultureCount; ++i)
        cultures.insert(culture().m_arrCulture[i].strDll);
    const std::string english = ReadHostFile(PackSource("english"));

    const std::vector<std::string> folders = PackFolders();
    // French always has a pack: without it the folder itself was not found.
    ASSERT_TRUE(std::ranges::count(folders, "french")) << LangpacksFolder();
    // English is checked against the culture list like any other folder, then skipped, because it
    // is the table every other pack is compared with.
    for (const std::string& name : folders) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(cultures.contains(name)) << "not a culture of the program: it never loads";
        if (name == "english")
            continue;
        const std::string folder = LangpacksFolder() + "/" + name;
        if (!HostExists(folder + "/strings.json")) {
            ADD_FAILURE() << "the folder has no strings.json";
            continue;
        }
        // A language missing from kTypography fails instead of falling back to a default. So a new
        // pack needs its quotation marks added here before it can pass.
        auto typography = kTypography.find(name);
        if (typography == kTypography.end()) {
            ADD_FAILURE() << "no typography known for this language";
            continue;
        }
        // When there is no unchanged.json, this stays empty and CheckPack treats no id as listed.
        // Every text then left as English must have nothing to translate.
        std::optional<std::string> unchanged;
        if (HostExists(folder + "/unchanged.json"))
            unchanged = ReadHostFile(folder + "/unchanged.json");
        for (const PackFault& fault : CheckPack(english, ReadHostFile(folder + "/strings.json"),
                                                unchanged, CultureNameIds(), typography->second)) {
            // Each fault is its own failure, traced with the folder name and the string id.
            SCOPED_TRACE("string id " + fault.id);
            ADD_FAILURE() << fault.what;
        }
    }
}

// For each culture that has a pack, switches to it and checks every general text it loads against
// the pack's own string, through the field's pointer to member. Ids the pack lacks are skipped. A
// failed switch stops the whole test, because it is an ASSERT.
TEST_F(CultureTest, EverySwitchShowsThePacksOwnTexts) {
    StartUp(QZU_PROGRAM_DIR);
    for (int i = 0; i < culture().m_nCultureCount; ++i) {
        const CultureEntry entry = culture().m_arrCulture[i];
        if (!HostExists(PackSource(entry.strDll)))
            continue; // a culture without a pack yet
        SCOPED_TRACE(entry.strDll);
        ASSERT_TRUE(culture().SwitchCulture(entry.wLangId));
        EXPECT_EQ(culture().GetCultureName(), entry.strDll);
        const auto texts = ReadPackStrings(PackSource(entry.strDll));
        for (const CultureTextField& f : CultureText::GeneralTexts()) {
            auto it = texts.find(f.id);
            if (it != texts.end()) {
                EXPECT_EQ(culture().*f.member, it->second) << "string id " << f.id;
            }
        }
    }
}

// A small English table and a pack of it that passes; each case below breaks it once.
const std::string kEnglish = R"({
  "1": "<nobr>&nbsp;&nbsp;Yes&nbsp;&nbsp;</nobr>",
  "2": "Version %s of %d, %d%% done",
  "3": "<b>Copyright</b> &copy; &quot;Qelvari&quot;<br>",
  "4": "Drive",
  "5": "English",
  "6": "ZOD Urizavu 8 GB",
  "7": "OK",
  "8": "Click 'Reboot' or <a href='javascript:back();'>go back</a>."
})";
// Passes for these reasons. It has fewer &nbsp; than English, but those are not compared. "5" is a
// culture name kept as English. "6" holds only names, digits and units. "7" is listed in
// kUnchanged. The apostrophes of the link in "8" sit inside a tag, which is removed before quotes
// are counted.
const std::string kPack = R"({
  "1": "<nobr>&nbsp;Ja&nbsp;</nobr>",
  "2": "Version %s von %d, %d%% fertig",
  "3": "<b>Urheberrecht</b> &copy; „Qelvari“<br>",
  "4": "Laufwerk",
  "5": "English",
  "6": "ZOD Urizavu 8 GB",
  "7": "OK",
  "8": "Klicken Sie auf „Neu starten“ oder <a href='javascript:back();'>zurück</a>."
})";
const std::string kUnchanged = R"(["7"])";
const std::set<std::string> kCultureNameIds = {"5"};
const Typography kGerman = {"„", "“"};

// Replaces only the first match. If the pattern is gone, the EXPECT flags the case and the text
// comes back unbroken, so that case then fails at ExpectFaultAt too.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Asks only that some fault names the id. A single break may raise several faults, for example a
// dropped %d changes both the placeholders and their order.
void ExpectFaultAt(const std::vector<PackFault>& faults, const std::string& id) {
    EXPECT_TRUE(std::ranges::any_of(faults, [&](const PackFault& f) { return f.id == id; }))
        << "faults found:" << Describe(faults);
}

TEST(LanguagePackCheck, FindsEachKindOfFault) {
    // The unbroken pack must pass first. Otherwise a case below could find its fault at the right
    // id for the wrong reason.
    ASSERT_EQ(Describe(CheckPack(kEnglish, kPack, kUnchanged, kCultureNameIds, kGerman)), "");

    struct Case {
        const char* fault;
        std::string pack;
        std::optional<std::string> unchanged;
        const char* id; // the id the fault must name; empty for a whole file
    };
    // Each case changes kPack or kUnchanged once. In "number for a text", the value 4 gives "not a
    // string" at id 4. In "ill-formed UTF-8" and "not JSON", the parse error carries an empty id.
    // In "kept as English without a listing", "OK" equals English, has letters and is not listed.
    const Case cases[] = {
        {"id missing", Replaced(kPack, "\"4\": \"Laufwerk\",", ""), kUnchanged, "4"},
        {"id not in English", Replaced(kPack, "\"4\":", "\"9\": \"Mehr\", \"4\":"), kUnchanged,
         "9"},
        {"id given twice", Replaced(kPack, "\"4\":", "\"4\": \"Platte\", \"4\":"), kUnchanged, "4"},
        {"number for a text", Replaced(kPack, "\"Laufwerk\"", "4"), kUnchanged, "4"},
        {"empty text", Replaced(kPack, "\"Laufwerk\"", "\"\""), kUnchanged, "4"},
        {"ill-formed UTF-8", Replaced(kPack, "Laufwerk", "Laufwerk\xC3"), kUnchanged, ""},
        {"not JSON", Replaced(kPack, "}", ""), kUnchanged, ""},
        {"not an object", R"(["Ja"])", kUnchanged, ""},
        {"placeholders swapped", Replaced(kPack, "%s von %d", "%d von %s"), kUnchanged, "2"},
        {"placeholder of another kind", Replaced(kPack, "%s von", "%ls von"), kUnchanged, "2"},
        {"placeholder dropped", Replaced(kPack, ", %d%%", ", %%"), kUnchanged, "2"},
        {"%% dropped", Replaced(kPack, "%d%% fertig", "%d fertig"), kUnchanged, "2"},
        {"lone %", Replaced(kPack, "fertig", "fertig zu 100 %"), kUnchanged, "2"},
        {"tag dropped", Replaced(kPack, "<br>", ""), kUnchanged, "3"},
        {"tag rewritten", Replaced(kPack, "<br>", "<br/>"), kUnchanged, "3"},
        {"tags out of order", Replaced(kPack, "<b>Urheberrecht</b>", "</b>Urheberrecht<b>"),
         kUnchanged, "3"},
        {"entity dropped", Replaced(kPack, "&copy; ", ""), kUnchanged, "3"},
        {"entity misspelt", Replaced(kPack, "&copy;", "&cpoy;"), kUnchanged, "3"},
        {"bare ampersand", Replaced(kPack, "Urheberrecht", "Urheber & Recht"), kUnchanged, "3"},
        {"quoted as English does", Replaced(kPack, "„Qelvari“", "&quot;Qelvari&quot;"), kUnchanged,
         "3"},
        {"quoted straight", Replaced(kPack, "„Qelvari“", R"(\"Qelvari\")"), kUnchanged, "3"},
        {"quoted in another language's marks", Replaced(kPack, "„Qelvari“", "«Qelvari»"),
         kUnchanged, "3"},
        {"quote never closed", Replaced(kPack, "„Qelvari“", "„Qelvari"), kUnchanged, "3"},
        {"quotes dropped", Replaced(kPack, "„Qelvari“", "Qelvari"), kUnchanged, "3"},
        {"name English quotes with apostrophes left bare",
         Replaced(kPack, "„Neu starten“", "Neu starten"), kUnchanged, "8"},
        {"left in English", Replaced(kPack, "Laufwerk", "Drive"), kUnchanged, "4"},
        {"culture name translated", Replaced(kPack, "\"English\"", "\"Englisch\""), kUnchanged,
         "5"},
        {"kept as English without a listing", kPack, std::nullopt, "7"},
        {"listed but translated", kPack, R"(["7", "4"])", "4"},
        {"listed id unknown", kPack, R"(["7", "99"])", "99"},
        {"list not an array", kPack, R"({"7": true})", ""},
        {"list not JSON", kPack, R"(["7")", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Every case uses the same English table, culture-name ids and German marks. Only the pack
        // and the unchanged list change.
        ExpectFaultAt(CheckPack(kEnglish, c.pack, c.unchanged, kCultureNameIds, kGerman), c.id);
    }
}

// French quotes inside « » and before ? : ; ! with a narrow no-break space; the colons and
// semicolons of a link, an entity or a web address are not its punctuation.
TEST(LanguagePackCheck, FindsFrenchSpacingFaults) {
    const std::string english = R"({
  "1": "Do not use &quot;Restart&quot;; continue?",
  "2": "Read <a href='javascript:terms();'>this</a>&nbsp;: https://qelvari.example/terms"
})";
    const std::string pack = R"({
  "1": "N'utilisez pas «\u202FRedémarrer\u202F»\u202F; continuer\u202F?",
  "2": "Lisez <a href='javascript:terms();'>ceci</a>\u202F: https://qelvari.example/terms"
})";
    // The marks carry the narrow space inside them, so "« " with a plain space does not open a
    // quotation. Its « is counted as a stray mark instead.
    const Typography french = {"«\u202F", "\u202F»", true};
    ASSERT_EQ(Describe(CheckPack(english, pack, std::nullopt, {}, french)), "");

    struct Case {
        const char* fault;
        std::string pack;
        const char* id;
    };
    // For "no-break space before :", &nbsp; and the closing tag are both removed before spacing is
    // checked. That leaves "ceci:", with nothing before the colon.
    const Case cases[] = {
        {"plain space before ?", Replaced(pack, "\\u202F?", " ?"), "1"},
        {"no space before ;", Replaced(pack, "\\u202F;", ";"), "1"},
        {"no-break space before :", Replaced(pack, "\\u202F:", "&nbsp;:"), "2"},
        {"plain space inside «", Replaced(pack, "«\\u202F", "« "), "1"},
        {"no space inside »", Replaced(pack, "\\u202F»", "»"), "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ExpectFaultAt(CheckPack(english, c.pack, std::nullopt, {}, french), c.id);
    }
}

} // namespace
} // namespace qzutest
