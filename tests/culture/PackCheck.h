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

/// How a language sets its texts where English has nothing to say: the marks it quotes a name
/// with (with the space it takes inside them, if any) and whether it sets a narrow no-break
/// space before ? : ; and !.
struct Typography {
    std::string openQuote, closeQuote;
    bool narrowSpaceBeforeHighPunctuation = false;
};

/// Faults of a pack's strings.json, and of its unchanged.json when it has one, against the
/// English strings.json. `keptAsEnglish` are the ids every pack must carry exactly as English.
/// A name English quotes (with &quot; or with '...') the pack quotes too, in its own marks.
std::vector<PackFault> CheckPack(const std::string& englishJson, const std::string& packJson,
                                 const std::optional<std::string>& unchangedJson,
                                 const std::set<std::string>& keptAsEnglish,
                                 const Typography& typography);

} // namespace qzutest
