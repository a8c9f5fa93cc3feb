#include "PackCheck.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

namespace qzutest {
namespace {

using nlohmann::json;

const std::string kTag = R"(<[^<>]*>)";
const std::string kPlaceholder = R"(%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|I64)?[diouxXcCsSpeEfgG])";

// A pack file as parsed, with its top-level ids in file order so that a repeated one shows.
struct PackFile {
    json value;
    std::vector<std::string> ids;
};

std::optional<PackFile> ParsePackFile(const std::string& text, const std::string& name,
                                      std::vector<PackFault>& faults) {
    PackFile file;
    auto recordIds = [&file](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key)
            file.ids.push_back(parsed.get<std::string>());
        return true;
    };
    try {
        file.value = json::parse(text, recordIds);
    } catch (const json::parse_error& e) {
        faults.push_back({"", name + " is not valid UTF-8 JSON: " + e.what()});
        return std::nullopt;
    }
    return file;
}

// What a text carries besides its words.
struct Markup {
    std::vector<std::string> tags;       // as written, in order
    std::vector<std::string> arguments;  // printf conversions, in the order they take arguments
    int percentSigns = 0;                // "%%"
    std::multiset<std::string> entities; // all but &nbsp;
    std::vector<std::string> broken;     // a bare '&', an unknown entity, a '%' converting nothing
};

const std::set<std::string> kEntityNames = {
    "nbsp",  "amp",   "lt",    "gt",    "quot",  "apos",  "copy",  "reg",   "trade", "hellip",
    "ndash", "mdash", "laquo", "raquo", "lsquo", "rsquo", "ldquo", "rdquo", "bdquo", "deg"};

// &nbsp; is left out of the comparison: the padding of a <nobr> button is a layout choice each
// language makes for its own word, and some typography asks for extra non-breaking spaces. So is
// &quot;: English quotes with it, every other language with its own marks (CompareQuotations).
// Every other entity is content (a copyright sign, an arrow) and must stay.
Markup MarkupOf(const std::string& text) {
    // A '%' that starts no conversion is taken alone, and so is a '&' that starts no entity.
    static const std::regex token(kTag + "|&[^;\\s&<>]*;?|%%|" + kPlaceholder + "|%");
    static const std::regex entity(R"(&(#[0-9]+|#x[0-9A-Fa-f]+|[A-Za-z]+);)");
    Markup markup;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), token);
         it != std::sregex_iterator(); ++it) {
        const std::string found = it->str();
        std::smatch name;
        if (found[0] == '<')
            markup.tags.push_back(found);
        else if (found == "%%")
            ++markup.percentSigns;
        else if (found[0] == '%')
            (found.size() > 1 ? markup.arguments : markup.broken).push_back(found);
        else if (!std::regex_match(found, name, entity) ||
                 (name[1].str()[0] != '#' && !kEntityNames.contains(name[1].str())))
            markup.broken.push_back(found);
        else if (found != "&nbsp;" && found != "&quot;")
            markup.entities.insert(found);
    }
    return markup;
}

template <class Container> std::string Listed(const Container& items) {
    std::string out = "[";
    for (const std::string& item : items)
        out += (out.size() > 1 ? " " : "") + item;
    return out + "]";
}

void CompareMarkup(const std::string& id, const std::string& english, const std::string& text,
                   std::vector<PackFault>& faults) {
    const Markup want = MarkupOf(english), got = MarkupOf(text);
    if (got.tags != want.tags)
        faults.push_back({id, "tags " + Listed(got.tags) + ", English has " + Listed(want.tags)});
    if (got.arguments != want.arguments)
        faults.push_back({id, "placeholders " + Listed(got.arguments) + ", English has " +
                                  Listed(want.arguments) + " (they are filled in this order)"});
    if (got.percentSigns != want.percentSigns)
        faults.push_back({id, "%% written " + std::to_string(got.percentSigns) +
                                  " times, English has " + std::to_string(want.percentSigns)});
    if (got.entities != want.entities)
        faults.push_back(
            {id, "entities " + Listed(got.entities) + ", English has " + Listed(want.entities)});
    if (!got.broken.empty())
        faults.push_back({id, "broken markup " + Listed(got.broken)});
}

// Every mark some language quotes with. A pack's text holds only its own language's, each
// opening one closed.
const std::string kQuoteMarks[] = {"&quot;", "\"", "„",  "“",  "”",  "«", "»",
                                   "‹",      "›",  "「", "」", "『", "』"};

std::string Words(const std::string& text) {
    static const std::regex tag(kTag);
    return std::regex_replace(text, tag, "");
}

// Names an English text quotes: between two &quot;, or between two apostrophes outside a word
// ('Reboot').
int EnglishQuotations(const std::string& text) {
    static const std::regex quoted(R"(&quot;.*?&quot;|(?:^|[\s(])'[^']+'(?=[\s.,;:!?)]|$))");
    const std::string words = Words(text);
    return static_cast<int>(
        std::distance(std::sregex_iterator(words.begin(), words.end(), quoted), {}));
}

void CompareQuotations(const std::string& id, const std::string& english, const std::string& text,
                       const Typography& typography, std::vector<PackFault>& faults) {
    const std::string words = Words(text);
    int names = 0;
    bool inside = false;
    std::vector<std::string> stray;
    for (size_t at = 0; at < words.size();) {
        const std::string& expected = inside ? typography.closeQuote : typography.openQuote;
        if (words.compare(at, expected.size(), expected) == 0) {
            if (inside)
                ++names;
            inside = !inside;
            at += expected.size();
            continue;
        }
        auto starts = [&](const std::string& mark) {
            return words.compare(at, mark.size(), mark) == 0;
        };
        const auto* mark = std::ranges::find_if(kQuoteMarks, starts);
        if (mark == std::end(kQuoteMarks)) {
            ++at;
            continue;
        }
        stray.push_back(*mark);
        at += mark->size();
    }
    const std::string own = typography.openQuote + "..." + typography.closeQuote;
    if (inside)
        stray.push_back(typography.openQuote + " never closed");
    if (!stray.empty())
        faults.push_back(
            {id, "quotation marks " + Listed(stray) + ", this language quotes " + own});
    const int want = EnglishQuotations(english);
    // A language may quote more than English does (an inserted name, say), never less.
    if (names < want)
        faults.push_back({id, "quotes " + std::to_string(names) + " names as " + own +
                                  ", English quotes " + std::to_string(want)});
}

// French sets a narrow no-break space (U+202F) before ? : ; and ! of its words; the colons and
// semicolons of tags, entities and web addresses are not punctuation.
void CompareHighPunctuation(const std::string& id, const std::string& text,
                            std::vector<PackFault>& faults) {
    static const std::regex notWords(kTag + "|&[^;\\s&<>]*;|https?://\\S+");
    static const std::string narrowSpace = "\u202F";
    const std::string words = std::regex_replace(text, notWords, "");
    std::vector<std::string> unspaced;
    for (size_t at = words.find_first_of("?:;!"); at != std::string::npos;
         at = words.find_first_of("?:;!", at + 1))
        if (at < narrowSpace.size() ||
            words.compare(at - narrowSpace.size(), narrowSpace.size(), narrowSpace) != 0)
            unspaced.push_back(words.substr(at, 1));
    if (!unspaced.empty())
        faults.push_back({id, "no narrow no-break space (U+202F) before " + Listed(unspaced)});
}

// A text may stay as English without being listed when, with markup, entities and placeholders
// taken out, nothing is left but digits, punctuation, the product and maker names and units, or
// when it is a web address: there is nothing in it to translate. Any other word kept in English
// is a choice the pack names in its unchanged.json.
bool NothingToTranslate(const std::string& text) {
    static const std::regex webAddress(R"(https?://\S+)");
    static const std::regex untranslatable(kTag + "|&[^;\\s]*;|%%|" + kPlaceholder +
                                           "|\\b(?:Qelvari|ZOD|Urizavu|KB|MB|GB|TB|ns)\\b");
    if (std::regex_match(text, webAddress))
        return true;
    const std::string rest = std::regex_replace(text, untranslatable, "");
    // Any byte above ASCII may be part of a letter.
    return std::none_of(rest.begin(), rest.end(),
                        [](unsigned char c) { return std::isalpha(c) || c >= 0x80; });
}

std::set<std::string> ReadUnchangedList(const std::optional<std::string>& text, const json& english,
                                        const json& pack, std::vector<PackFault>& faults) {
    std::set<std::string> listed;
    if (!text)
        return listed;
    std::optional<PackFile> file = ParsePackFile(*text, "unchanged.json", faults);
    if (!file)
        return listed;
    if (!file->value.is_array()) {
        faults.push_back({"", "unchanged.json is not an array of string ids"});
        return listed;
    }
    for (const json& entry : file->value) {
        const std::string id = entry.is_string() ? entry.get<std::string>() : entry.dump();
        if (!english.contains(id))
            faults.push_back({id, "unchanged.json lists an id the English table does not have"});
        else if (pack.contains(id) && pack.at(id) != english.at(id))
            faults.push_back({id, "unchanged.json lists it, but the pack translates it"});
        listed.insert(id);
    }
    return listed;
}

} // namespace

std::vector<PackFault> CheckPack(const std::string& englishJson, const std::string& packJson,
                                 const std::optional<std::string>& unchangedJson,
                                 const std::set<std::string>& keptAsEnglish,
                                 const Typography& typography) {
    std::vector<PackFault> faults;
    const json english = json::parse(englishJson);
    std::optional<PackFile> pack = ParsePackFile(packJson, "strings.json", faults);
    if (!pack)
        return faults;
    if (!pack->value.is_object()) {
        faults.push_back({"", "strings.json is not an object of id and text"});
        return faults;
    }

    std::map<std::string, int> seen;
    for (const std::string& id : pack->ids)
        if (++seen[id] == 2)
            faults.push_back({id, "given more than once: only the last one is kept"});
    for (const auto& [id, value] : pack->value.items()) {
        if (!english.contains(id))
            faults.push_back({id, "not an id of the English table"});
        else if (!value.is_string())
            faults.push_back({id, "not a string"});
    }
    const std::set<std::string> listed =
        ReadUnchangedList(unchangedJson, english, pack->value, faults);

    for (const auto& [id, englishValue] : english.items()) {
        auto it = pack->value.find(id);
        if (it == pack->value.end()) {
            faults.push_back({id, "missing"});
            continue;
        }
        if (!it->is_string())
            continue;
        const std::string want = englishValue.get<std::string>(), text = it->get<std::string>();
        if (text.empty() && !want.empty()) {
            faults.push_back({id, "empty"});
            continue;
        }
        CompareMarkup(id, want, text, faults);
        CompareQuotations(id, want, text, typography, faults);
        if (typography.narrowSpaceBeforeHighPunctuation)
            CompareHighPunctuation(id, text, faults);
        if (keptAsEnglish.contains(id)) {
            if (text != want)
                faults.push_back(
                    {id, "must stay \"" + want + "\": every culture is named in its own language"});
        } else if (text == want && !listed.contains(id) && !NothingToTranslate(want)) {
            faults.push_back(
                {id, "left in English: translate it, or list it in unchanged.json if it stays"});
        }
    }
    return faults;
}

} // namespace qzutest
