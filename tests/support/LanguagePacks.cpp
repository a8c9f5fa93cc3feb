#include "support/LanguagePacks.h"

#include "support/TestMachine.h"

#include <nlohmann/json.hpp>

namespace qzutest {

std::map<unsigned, std::string> ReadPackStrings(const std::string& hostFile) {
    std::map<unsigned, std::string> texts;
    nlohmann::json pack = nlohmann::json::parse(ReadHostFile(hostFile));
    for (auto& [id, text] : pack.items())
        texts[static_cast<unsigned>(std::stoul(id))] = text.get<std::string>();
    return texts;
}

std::string LangpacksFolder() {
    return std::string(QZU_TEST_DATA) + "/../../langpacks";
}

std::string PackSource(const std::string& culture) {
    return LangpacksFolder() + "/" + culture + "/strings.json";
}

} // namespace qzutest
