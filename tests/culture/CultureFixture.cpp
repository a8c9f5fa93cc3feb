/*
 * Gives the culture tests a fresh, known culture state on a simulated machine and a way to compare
 * text records field by field through member pointers. Profiles differ only in the Windows version
 * fields and the installed language group list. StartUp replaces the machine first, then clears
 * the global culture state and rebuilds the culture table, the labels and the texts, in that
 * order, from the given pack folder. A folder from MakePackFolder lives as long as the fixture.
 * TearDown frees any loaded pack and clears the resource module and culture id, so no pack handle
 * outlives a test.
 */
#include "CultureFixture.h"

#include "win/paths.h"

#include <filesystem>

namespace qzutest {

std::vector<CultureTextField> AllCultureFields() {
    std::vector<CultureTextField> all;
    for (auto group :
         {CultureText::GeneralTexts(), CultureText::CultureNames(), CultureText::DriveLabels()})
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

void ExpectSameTexts(const CultureText& actual, const CultureText& expected,
                     std::span<const CultureTextField> fields) {
    for (const CultureTextField& f : fields)
        EXPECT_EQ(actual.*f.member, expected.*f.member) << "string id " << f.id;
}

// Only WINDOWS_XP rewrites the version to 5.1 build 2600. Any other value keeps the base profile's
// Windows. The group list is set in every case, even when it is empty.
nlohmann::json MachineProfile(int windowsVersion, const std::vector<int>& groups) {
    nlohmann::json profile = BaseProfile();
    if (windowsVersion == WINDOWS_XP) {
        profile["windows"]["major"] = 5;
        profile["windows"]["minor"] = 1;
        profile["windows"]["build"] = 2600;
    }
    profile["windows"]["language_groups_installed"] = groups;
    return profile;
}

void CultureTest::StartUp(const std::string& packFolder, int windowsVersion,
                          const nlohmann::json& profile) {
    m_machine.reset(); // the old machine restores the environment it found
    m_machine = std::make_unique<TestMachine>(profile);
    UpdaterInfo& info = g_UpdaterInfo;
    // The old pack is released before the Culture object is replaced, so its module is freed
    // rather than dropped with the old object.
    info.m_culture.ReleaseLanguage();
    info.m_culture = Culture();
    info.m_hResourceModule = nullptr;
    info.m_wCultureId = 0;
    info.m_sysInfo.m_iWindowsVersion = windowsVersion;
    // A trailing backslash is added because pack file names are appended straight to the install
    // path.
    info.m_strInstallPath = win::FromHostPath(packFolder) + "\\";
    info.m_culture.BuildCultureTable();
    info.m_culture.LoadCultureLabels();
    info.m_culture.LoadCultureTexts();
}

std::string CultureTest::MakePackFolder(const std::map<std::string, std::string>& files) {
    m_packs = std::make_unique<TempFolder>();
    for (const auto& [name, source] : files)
        std::filesystem::copy_file(source, m_packs->path + "/" + name);
    return m_packs->path;
}

void CultureTest::TearDown() {
    g_UpdaterInfo.m_culture.ReleaseLanguage();
    g_UpdaterInfo.m_hResourceModule = nullptr;
    g_UpdaterInfo.m_wCultureId = 0;
}

} // namespace qzutest
