/*
 * Maps a culture id to a document language name by a linear search of a fixed table; an id listed
 * under no name gives "english".
 */
#include "ui/DocumentLanguage.h"

#include <initializer_list>

namespace {

struct LanguageIds {
    const char* name;
    std::initializer_list<uint16_t> ids;
};

// Each id appears under one name only, so the order of the rows changes no result.
const LanguageIds kLanguages[] = {
    {"simplifiedchinese", {4, 2052}},
    {"traditionalchinese", {1028, 3076, 4100, 5124, 31748}},
    {"czech", {1029}},
    {"danish", {1030}},
    {"german", {1031, 2055, 3079}},
    {"english", {1033}},
    {"spanish", {1034, 2058, 3082}},
    {"french", {1036, 2060, 3084, 4108}},
    {"italian", {1040, 2064}},
    {"japanese", {1041}},
    {"korean", {1042}},
    {"dutch", {1043, 2067}},
    {"polish", {1045}},
    {"portuguese", {1046, 2070}},
    {"russian", {1049}},
    {"swedish", {1053}},
    {"turkish", {1055}},
};

} // namespace

std::string DocumentLanguage(uint16_t cultureId) {
    for (const LanguageIds& language : kLanguages)
        for (uint16_t id : language.ids)
            if (id == cultureId)
                return language.name;
    // For example, 1032, listed nowhere, gives "english", as 1033 does through its own row.
    return "english";
}
