#pragma once
// The culture state as start-up leaves it, on a simulated machine, for each culture test.
#include "core/UpdaterInfo.h"
#include "support/LanguagePacks.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qzutest {

/// Every field of the record, group by group.
std::vector<CultureTextField> AllCultureFields();

/// Expects `fields` of `actual` to hold the texts of `expected`.
void ExpectSameTexts(const CultureText& actual, const CultureText& expected,
                     std::span<const CultureTextField> fields);

/// A profile of Windows XP (for WINDOWS_XP) or 7 whose installed language groups are `groups`.
nlohmann::json MachineProfile(int windowsVersion, const std::vector<int>& groups);

class CultureTest : public ::testing::Test {
  protected:
    void TearDown() override;
    /// Makes the machine, resets the culture to a fresh start-up (English, no pack, culture id 0)
    /// and takes language packs from the host folder `packFolder`.
    void StartUp(const std::string& packFolder, int windowsVersion = WINDOWS_7,
                 const nlohmann::json& profile = BaseProfile());
    /// Copies packs into a temporary pack folder: target file name -> host source file.
    std::string MakePackFolder(const std::map<std::string, std::string>& files);

    Culture& culture() { return g_UpdaterInfo.m_culture; }

    std::unique_ptr<TestMachine> m_machine;
    std::unique_ptr<TempFolder> m_packs;
};

} // namespace qzutest
