// Fuzzes the reader of the boot-time update's result file: any text is either refused with one
// line naming what is wrong, or read into fields the writer gives back as they were. A result
// made from the input's NUL-separated pieces is written and read back whole.
#include "boot/UpdateResultText.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A control byte is below 0x20 or 0x7F; the cast keeps bytes from 0x80 upward from counting as
// negative and so as controls.
bool HasControl(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Two results are the same when all five fields match.
bool Same(const BootUpdateResult& a, const BootUpdateResult& b) {
    return a.drive == b.drive && a.oldRevision == b.oldRevision &&
           a.sentRevision == b.sentRevision && a.outcome == b.outcome && a.reason == b.reason;
}

// Turns each control byte into a space, which is what the round trip below expects the formatted
// and re-read result to hold.
std::string WithoutControls(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<BootUpdateResult> read = ParseBootUpdateResult(input, error);
    if (!read) {
        // Only the error text before its first double quote is checked for control bytes.
        if (error.empty() || HasControl(error.substr(0, error.find('"'))))
            std::abort();
    } else {
        // Every accepted field must appear verbatim in the input and hold no control byte.
        for (const std::string* field :
             {&read->drive, &read->oldRevision, &read->sentRevision, &read->reason})
            if (HasControl(*field) || input.find(*field) == std::string_view::npos)
                std::abort();
        std::string again;
        auto back = ParseBootUpdateResult(FormatBootUpdateResult(*read), again);
        if (!back || !Same(*back, *read))
            std::abort();
    }

    std::vector<std::string> pieces(5);
    // Splits the input at NUL bytes into at most five pieces, leaving missing ones empty: "a\0b"
    // gives "a" and "b", then start is 4, past size 3, so pieces 2 to 4 stay empty.
    for (size_t i = 0, start = 0; i < pieces.size() && start <= input.size(); ++i) {
        size_t end = std::min(input.find('\0', start), input.size());
        pieces[i] = std::string(input.substr(start, end - start));
        start = end + 1;
    }
    // The outcome is the fourth piece's length modulo 11, so any value from 0 to 10.
    BootUpdateResult made{pieces[0], pieces[1], pieces[2],
                          static_cast<BootUpdateOutcome>(pieces[3].size() % 11), pieces[4]};
    std::string text = FormatBootUpdateResult(made);
    std::optional<BootUpdateResult> back = ParseBootUpdateResult(text, error);
    // The formatted text must be accepted exactly when it is at most 4096 bytes long.
    if (back.has_value() != (text.size() <= 4096))
        std::abort();
    // Control bytes in the made fields become spaces before the comparison.
    made.drive = WithoutControls(made.drive);
    made.oldRevision = WithoutControls(made.oldRevision);
    made.sentRevision = WithoutControls(made.sentRevision);
    made.reason = WithoutControls(made.reason);
    if (back && !Same(*back, made))
        std::abort();
    return 0;
}
