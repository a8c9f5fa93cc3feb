#pragma once
// The program's cultures as the browser tests walk them: each with its pack's texts, chosen on
// the language page as a user chooses one.
#include "support/ProgramWindow.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qzutest {

struct CulturePack {
    std::string name; ///< the pack's file name without ".dll" ("german")
    uint16_t langId;
    std::map<unsigned, std::string> texts; ///< strings.json of the pack
};

/// Every culture of the program's table (built by ProgramWindow), in table order.
std::vector<CulturePack> CulturePacks();

/// The first text among `ids` that `pack` has and no other pack has under any of them: a text
/// on the page that only this culture can have put there. Texts with markup are passed over.
std::string TextOnlyThisPackHas(const CulturePack& pack, const std::vector<CulturePack>& all,
                                const std::vector<unsigned>& ids);

/// Opens the language page and clicks the choice of culture `langId`, as a user does.
void ChooseCulture(PageDriver& page, uint16_t langId);

} // namespace qzutest
