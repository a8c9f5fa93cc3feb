#pragma once
// What a language pack must keep of the English table, found as a list of faults.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qzutest {

struct PackFault {
    std::string id; // the string id at fault; empty for a fault of a whole file
    std::string what;
};

/// Faults of a pack's strings.json, and of its unchanged.json when it has one, against the
/// English strings.json. `keptAsEnglish` are the ids every pack must carry exactly as English.
std::vector<PackFault> CheckPack(const std::string& englishJson, const std::string& packJson,
                                 const std::optional<std::string>& unchangedJson,
                                 const std::set<std::string>& keptAsEnglish);

} // namespace qzutest
