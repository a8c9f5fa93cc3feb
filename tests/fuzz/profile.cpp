// Fuzzes the update profile and the option file readers: the input is the text of both files.
#include "update/OptionFile.h"
#include "update/UpdateProfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto contains = [&](std::string_view text) { return input.find(text) != std::string::npos; };

    static const char* const kDrives[][2] = {{"Qelvari QX100 128GB", "R0100000"},
                                             {"Qelvari QX100 128GB", "R0200000"},
                                             {"Qelvari QX200 256GB", ""},
                                             {"", ""}};
    static const char* const kTags[] = {"[NOTSUPPORTFFU_PASSWORDLOCK]", "[STOP_EXPRESSCACHE]",
                                        "[USE_MIXEDFFU]"};
    for (const auto& [model, revision] : kDrives) {
        std::string newRevision = "stale", image = "stale";
        // A match names a model of the text and delivers texts of it without NUL bytes; no match
        // delivers nothing.
        if (ReadConfigText(input, model, revision, newRevision, image)) {
            if (!*model || !contains(model) || !contains(newRevision) || !contains(image) ||
                HasNul(newRevision) || HasNul(image))
                std::abort();
        } else if (!newRevision.empty() || !image.empty()) {
            std::abort();
        }
        for (const char* tag : kTags)
            if (IsOptionSetText(input, tag, model, revision) &&
                (!*model || !contains(tag) || !contains(model)))
                std::abort();
    }
    std::string rows = GetTargetDrivesText(input);
    if (!rows.empty() &&
        (!contains("Qelvari") || HasNul(rows) || !rows.starts_with("<tr><td class='tableModel'>")))
        std::abort();
    return 0;
}
