#pragma once
// The culture in use, its language pack and its texts.
#include "culture/CultureText.h"
#include "win/locale.h"
#include "win/types.h"

#include <array>
#include <cstdint>
#include <string>

/// One selectable culture: its name (also the base name of its language pack), its language
/// identifier and whether it may be selected on this system.
struct CultureEntry {
    std::string strDll;
    uint16_t wLangId = 0;
    int bSupported = 0;
};

/// An East Asian language group, which Windows XP may lack.
struct AsianLanguageGroup {
    int nIndex = 0;
    std::string strName;
    int bInstalled = 0;
};

class Culture : public CultureText {
  public:
    static constexpr int kMaxCultures = 40;

    win::HMODULE m_hLanguageDll = nullptr;
    uint16_t m_wLangId = 0;
    std::array<CultureEntry, kMaxCultures> m_arrCulture;
    int m_nCultureCount = 0;
    std::array<AsianLanguageGroup, 4> m_arrAsianGroup{{{0, "Simplified Chinese", 0},
                                                       {1, "Traditional Chinese", 0},
                                                       {2, "Korean", 0},
                                                       {3, "Japanese", 0}}};
    std::string m_strCultureName;

    /// Checks the Asian language groups, then fills the 17 cultures.
    void BuildCultureTable();
    /// Loads the language pack of the culture with `langId` (English for an unknown one); false
    /// when the culture is not supported here or its pack cannot be loaded.
    bool LoadCulture(uint16_t langId);
    /// Replaces the loaded language pack by the one at `dllPath`. A missing file keeps the
    /// previous pack; a file that does not load leaves none.
    bool LoadLanguage(const std::string& dllPath, const std::string& cultureName, uint16_t langId);
    /// Frees the loaded language pack; the program becomes the resource module if it was that pack.
    void ReleaseLanguage();
    std::string GetCultureName() const;
    /// Display name of a culture name (exact match); empty for any other name.
    std::string GetCultureDisplayName(const std::string& name) const;
    /// On Windows XP asks the system which Asian groups are installed; elsewhere all are.
    void CheckAsianLanguageGroups();
    static win::BOOL EnumLanguageGroupsProc(win::LGRPID group, const char* groupId,
                                            const char* name, win::DWORD flags, intptr_t param);
    /// Reloads the general texts from the current resource module.
    void LoadCultureTexts();
    /// Reloads the culture display names and drive labels from the current resource module.
    void LoadCultureLabels();
    /// Loads the culture and, on success, makes its pack the resource module and reloads the
    /// general texts. False leaves the texts as they were.
    bool SwitchCulture(uint16_t langId);
};
