/*
 * Keeps the selectable cultures and the loaded language pack. BuildCultureTable marks each of the
 * 17 cultures selectable or not; on Windows XP it first asks which Asian language groups are
 * installed. LoadCulture finds a culture by language id and loads its pack DLL from the install
 * folder. SwitchCulture then makes that pack the global resource module and reloads the texts from
 * it. The table must be built before LoadCulture, which otherwise finds no entry and falls back to
 * English.
 */
#include "culture/Culture.h"

#include "core/Constants.h"
#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "win/dialogs.h"
#include "win/modules.h"

namespace {

constexpr const char* kModule = "Culture";
// Fallback culture for a language id no entry has; its pack is english.dll in the install folder.
constexpr const char* kEnglish = "english";
constexpr const char* kAsianPackMissing =
    "To switch to Chinese, Japanese or Korean, please install the Asian Language Pack.";

// Rows of m_arrAsianGroup.
enum AsianGroup { kNotAsian = -1, kSimplifiedChinese, kTraditionalChinese, kKorean, kJapanese };

struct CultureRow {
    const char* dll;
    uint16_t langId;
    AsianGroup group;
    // Member pointer to the culture's display-name field, read through this->* by
    // GetCultureDisplayName.
    std::string CultureText::*displayName;
};

// Traditional Chinese is 0x7C04 (the neutral "zh-Hant"), not Taiwan's 0x0404.
constexpr CultureRow kCultures[] = {
    {"english", 0x0409, kNotAsian, &CultureText::m_strCultureEnglish},
    {"dutch", 0x0413, kNotAsian, &CultureText::m_strCultureDutch},
    {"french", 0x040C, kNotAsian, &CultureText::m_strCultureFrench},
    {"spanish", 0x040A, kNotAsian, &CultureText::m_strCultureSpanish},
    {"italian", 0x0410, kNotAsian, &CultureText::m_strCultureItalian},
    {"german", 0x0407, kNotAsian, &CultureText::m_strCultureGerman},
    {"danish", 0x0406, kNotAsian, &CultureText::m_strCultureDanish},
    {"polish", 0x0415, kNotAsian, &CultureText::m_strCulturePolish},
    {"portuguese", 0x0416, kNotAsian, &CultureText::m_strCulturePortuguese},
    {"russian", 0x0419, kNotAsian, &CultureText::m_strCultureRussian},
    {"swedish", 0x041D, kNotAsian, &CultureText::m_strCultureSwedish},
    {"turkish", 0x041F, kNotAsian, &CultureText::m_strCultureTurkish},
    {"czech", 0x0405, kNotAsian, &CultureText::m_strCultureCzech},
    {"japanese", 0x0411, kJapanese, &CultureText::m_strCultureJapanese},
    {"korean", 0x0412, kKorean, &CultureText::m_strCultureKorean},
    {"simplifiedchinese", 0x0804, kSimplifiedChinese, &CultureText::m_strCultureSimplifiedChinese},
    {"traditionalchinese", 0x7C04, kTraditionalChinese,
     &CultureText::m_strCultureTraditionalChinese},
};

// Maps the system language-group ids 7 to 10 to rows of m_arrAsianGroup; any other group gives
// kNotAsian, which EnumLanguageGroupsProc ignores.
AsianGroup AsianGroupOf(win::LGRPID group) {
    switch (group) {
    case 7:
        return kJapanese;
    case 8:
        return kKorean;
    case 9:
        return kTraditionalChinese;
    case 10:
        return kSimplifiedChinese;
    default:
        return kNotAsian;
    }
}

} // namespace

// The count is reset first, so a rebuild replaces the 17 entries instead of appending them; the
// group check must run before the loop so the flags it reads are current.
void Culture::BuildCultureTable() {
    CheckAsianLanguageGroups();
    m_nCultureCount = 0;
    for (const CultureRow& row : kCultures) {
        // Non-Asian cultures are always selectable; an Asian one takes its group's flag, e.g. the
        // japanese row reads m_arrAsianGroup[3].
        int supported = row.group == kNotAsian ? 1 : m_arrAsianGroup[row.group].bInstalled;
        m_arrCulture[m_nCultureCount++] = CultureEntry{row.dll, row.langId, supported};
    }
}

// Takes the first entry with this id: 0x0407 loads <install>\german.dll, while an id in no entry,
// say 0x0C0A, loads english.dll yet still stores 0x0C0A as m_wLangId.
bool Culture::LoadCulture(uint16_t langId) {
    DebugTrace("%s - LoadCulture(%d, %d)\r\n", kModule, langId, 0);
    std::string prefix = g_UpdaterInfo.m_strInstallPath + "\\";
    for (int i = 0; i < m_nCultureCount; ++i) {
        DebugTrace("i = %d\n", i);
        const CultureEntry& entry = m_arrCulture[i];
        if (entry.wLangId != langId)
            continue;
        // Refused before any pack is touched, so the loaded pack and its texts stay in use.
        if (!entry.bSupported) {
            DebugTrace("not Supported, bIsFirstTime = %d\n", 0);
            win::MessageBoxA(nullptr, kAsianPackMissing, kProgramCaption,
                             win::MB_OK | win::MB_ICONERROR);
            return false;
        }
        return LoadLanguage(prefix + entry.strDll + ".dll", entry.strDll, langId);
    }
    return LoadLanguage(prefix + kEnglish + ".dll", kEnglish, langId);
}

// The existence check comes before ReleaseLanguage so a missing file changes nothing; the culture
// name and id are set only after the library has loaded.
bool Culture::LoadLanguage(const std::string& dllPath, const std::string& cultureName,
                           uint16_t langId) {
    if (!isFileExist(dllPath)) {
        DebugTrace("%s - LoadLanguage: File does not exist=%s.\n", kModule, dllPath.c_str());
        return false;
    }
    ReleaseLanguage();
    m_hLanguageDll = win::LoadLibraryA(dllPath);
    if (!m_hLanguageDll) {
        DebugTrace("%s - LoadLanguage: Failed to load library.\n", kModule);
        return false;
    }
    m_strCultureName = cultureName;
    m_wLangId = langId;
    return true;
}

// Does nothing when no pack is loaded, so calling it twice is harmless.
void Culture::ReleaseLanguage() {
    if (!m_hLanguageDll)
        return;
    // String lookups must never reach a freed module.
    if (g_UpdaterInfo.m_hResourceModule == m_hLanguageDll)
        g_UpdaterInfo.m_hResourceModule = nullptr;
    win::FreeLibrary(m_hLanguageDll);
    m_hLanguageDll = nullptr;
    DebugTrace("%s - ReleaseLanguage: library Released.\n", kModule);
}

std::string Culture::GetCultureName() const {
    return m_strCultureName;
}

// Compares against the pack base names: "german" gives the m_strCultureGerman text, "German" gives
// empty. The text is whatever LoadCultureLabels last filled.
std::string Culture::GetCultureDisplayName(const std::string& name) const {
    for (const CultureRow& row : kCultures)
        if (name == row.dll)
            return this->*row.displayName;
    return "";
}

// Only XP asks the system; groups the enumeration never reports keep their earlier flag, initially
// 0.
void Culture::CheckAsianLanguageGroups() {
    if (g_UpdaterInfo.m_sysInfo.m_iWindowsVersion == WINDOWS_XP) {
        win::EnumSystemLanguageGroupsA(&Culture::EnumLanguageGroupsProc, win::LGRPID_SUPPORTED,
                                       reinterpret_cast<intptr_t>(this));
        return;
    }
    for (AsianLanguageGroup& group : m_arrAsianGroup)
        group.bInstalled = 1;
}

// Static because Windows calls it; param carries the Culture that CheckAsianLanguageGroups passed.
// Returning 1 lets the enumeration continue through every group.
win::BOOL Culture::EnumLanguageGroupsProc(win::LGRPID group, const char*, const char*,
                                          win::DWORD flags, intptr_t param) {
    DebugTrace("EnumLanguageGroupsProc()\r\n");
    AsianGroup row = AsianGroupOf(group);
    if (row != kNotAsian)
        reinterpret_cast<Culture*>(param)->m_arrAsianGroup[row].bInstalled =
            flags == win::LGRPID_INSTALLED ? 1 : 0;
    return 1;
}

void Culture::LoadCultureTexts() {
    LoadFields(GeneralTexts(), g_UpdaterInfo.m_hResourceModule);
}

// SwitchCulture does not call this, so display names and drive labels keep their previous culture
// after a switch.
void Culture::LoadCultureLabels() {
    LoadFields(CultureNames(), g_UpdaterInfo.m_hResourceModule);
    LoadFields(DriveLabels(), g_UpdaterInfo.m_hResourceModule);
}

bool Culture::SwitchCulture(uint16_t langId) {
    if (!LoadCulture(langId))
        return false;
    g_UpdaterInfo.m_wCultureId = m_wLangId;
    // The resource module must name the new pack before LoadCultureTexts runs, or the texts would
    // be read from the previous module.
    g_UpdaterInfo.m_hResourceModule = m_hLanguageDll;
    LoadCultureTexts();
    // The interface rebuilds the language page, header and menu here.
    DebugTrace("%s - SwitchCulture: %s loaded, pages to rebuild.\n", kModule,
               m_strCultureName.c_str());
    return true;
}
