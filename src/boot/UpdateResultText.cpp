/*
 * Converts between BootUpdateResult and its line-based text. kKeys fixes both the order in which
 * FormatBootUpdateResult writes fields and the slot in which ParseBootUpdateResult stores each
 * value, while kCodes maps every outcome to its code in both directions. Because OneLine blanks
 * the control characters the parser rejects, a formatted result parses back unless it grows beyond
 * kMaxSize.
 */
#include "boot/UpdateResultText.h"

#include <array>
#include <utility>

namespace {

constexpr std::string_view kHeader = "qelvari-update-result 1";
// Larger texts are refused before any line is read.
constexpr size_t kMaxSize = 4096;

// One entry per enumerator of BootUpdateOutcome; the codes are distinct, so a code maps back to
// exactly one outcome.
constexpr std::array<std::pair<BootUpdateOutcome, const char*>, 11> kCodes = {{
    {BootUpdateOutcome::Active, "active"},
    {BootUpdateOutcome::PowerCycle, "power-cycle"},
    {BootUpdateOutcome::Unchanged, "unchanged"},
    {BootUpdateOutcome::Locked, "locked"},
    {BootUpdateOutcome::Refused, "refused"},
    {BootUpdateOutcome::TransferFailed, "transfer-failed"},
    {BootUpdateOutcome::NoDrive, "no-drive"},
    {BootUpdateOutcome::NoMenu, "no-menu"},
    {BootUpdateOutcome::BadMenu, "bad-menu"},
    {BootUpdateOutcome::NoImage, "no-image"},
    {BootUpdateOutcome::BadCommand, "bad-command"},
}};

// Slot order matters: Format's values array and Parse's result use index 0 for drive and index 3
// for outcome.
constexpr std::array<const char*, 5> kKeys = {"drive", "old", "sent", "outcome", "reason"};

// A field stays on its own line whatever the drive or the menu held.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return text;
}

} // namespace

const char* OutcomeCode(BootUpdateOutcome outcome) {
    for (const auto& [value, code] : kCodes)
        if (value == outcome)
            return code;
    // Reached only for a value outside kCodes.
    return "no-menu";
}

std::string FormatBootUpdateResult(const BootUpdateResult& r) {
    std::string text(kHeader);
    text += "\n";
    const std::array<std::string, 5> values = {r.drive, r.oldRevision, r.sentRevision,
                                               OutcomeCode(r.outcome), r.reason};
    for (size_t i = 0; i < kKeys.size(); ++i)
        text += std::string(kKeys[i]) + "=" + OneLine(values[i]) + "\n";
    return text;
}

std::optional<BootUpdateResult> ParseBootUpdateResult(std::string_view text, std::string& error) {
    if (text.size() > kMaxSize) {
        error = "larger than " + std::to_string(kMaxSize) + " bytes";
        return std::nullopt;
    }
    std::array<std::optional<std::string>, 5> values;
    size_t number = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        // With no further '\n', substr with npos takes the rest of the text; "a\r\nb" yields the
        // lines "a" and "b".
        std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        std::string where = "line " + std::to_string(++number);
        if (number == 1) {
            // The header must match exactly, apart from the trailing CR removed above.
            if (line != kHeader) {
                error = where + ": expected \"" + std::string(kHeader) + "\"";
                return std::nullopt;
            }
            continue;
        }
        size_t equals = line.find('=');
        std::string_view key = line.substr(0, equals);
        size_t index = 0;
        while (index < kKeys.size() && key != kKeys[index])
            ++index;
        // A line without '=' makes the whole line the key, so a bare "drive" or a blank line is
        // refused.
        if (equals == std::string_view::npos || index == kKeys.size()) {
            error = where + ": expected one of drive=, old=, sent=, outcome=, reason=";
            return std::nullopt;
        }
        if (values[index]) {
            error = where + ": field '" + std::string(key) + "' given twice";
            return std::nullopt;
        }
        // Everything after the first '=' is the value, so a reason may itself contain '='.
        std::string value(line.substr(equals + 1));
        for (char c : value)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                error = where + ": field '" + std::string(key) + "' holds a control character";
                return std::nullopt;
            }
        values[index] = std::move(value);
    }
    // Only empty text leaves number at 0.
    if (number == 0) {
        error = "empty";
        return std::nullopt;
    }
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (!values[i]) {
            error = std::string("field '") + kKeys[i] + "' missing";
            return std::nullopt;
        }
    // The outcome placeholder is replaced below once its code is found.
    BootUpdateResult result{*values[0], *values[1], *values[2], BootUpdateOutcome::NoMenu,
                            *values[4]};
    bool known = false;
    for (const auto& [value, code] : kCodes)
        if (*values[3] == code) {
            result.outcome = value;
            known = true;
        }
    if (!known) {
        error = "field 'outcome': unknown code \"" + *values[3] + "\"";
        return std::nullopt;
    }
    return result;
}
