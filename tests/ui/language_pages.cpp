/*
 * Builds the browser tests' list of cultures from the global culture table and loads each pack's
 * strings from its source. It also finds a text that only one pack could have put on the page, and
 * drives the language page the way a user clicks it.
 */
#include "language_pages.h"

#include "core/UpdaterInfo.h"
#include "support/LanguagePacks.h"

#include <gtest/gtest.h>

namespace qzutest {

std::vector<CulturePack> CulturePacks() {
    const Culture& culture = g_UpdaterInfo.m_culture;
    std::vector<CulturePack> packs;
    // Reads only the first m_nCultureCount table entries, in table order.
    for (int i = 0; i < culture.m_nCultureCount; ++i) {
        const CultureEntry& entry = culture.m_arrCulture[i];
        packs.push_back({entry.strDll, entry.wLangId, ReadPackStrings(PackSource(entry.strDll))});
    }
    return packs;
}

std::string TextOnlyThisPackHas(const CulturePack& pack, const std::vector<CulturePack>& all,
                                const std::vector<unsigned>& ids) {
    for (unsigned id : ids) {
        auto own = pack.texts.find(id);
        // Missing, empty or markup-bearing texts are skipped, because '<' or '&' would read
        // differently in the page's innerText.
        if (own == pack.texts.end() || own->second.empty() ||
            own->second.find_first_of("<&") != std::string::npos)
            continue;
        bool shared = false;
        // Another pack matching under any of the ids counts as sharing, not only a match under the
        // same id.
        for (const CulturePack& other : all)
            for (unsigned otherId : ids)
                if (other.name != pack.name && other.texts.contains(otherId) &&
                    other.texts.at(otherId) == own->second)
                    shared = true;
        if (!shared)
            return own->second;
    }
    // An empty result means every candidate text is shared or skipped.
    return "";
}

void ChooseCulture(PageDriver& page, uint16_t langId) {
    page.Run("external.NavCulture()");
    std::string choice =
        "#CultureLayer span[onclick*=\"SelectCulture('" + std::to_string(langId) + "')\"]";
    EXPECT_TRUE(page.Click(choice)) << "no choice for culture " << langId;
}

} // namespace qzutest
