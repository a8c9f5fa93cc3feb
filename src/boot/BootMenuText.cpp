/*
 * Fills the markers of a boot menu template and reads drive and command values back out of menu
 * text. FillBootMenu checks every value with IsKernelParameterValue and IsMenuTitle before it
 * copies the template character by character, substituting at each marker. ParsePendingBootMenu
 * reads the menu.lst layout with plain substring searches. ReadKernelParameters splits lines into
 * blank-separated words and takes values only from the first kernel line.
 */
#include "boot/BootMenuText.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::string_view kDriveKey = "qelvari.drive=";
constexpr std::string_view kCommandKey = "qelvari.command=";
constexpr std::string_view kTitleMarker = "<TITLE/>";
constexpr std::string_view kBootCommand = "boot";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool IsKernelParameterValue(std::string_view value) {
    // The allowed set holds no blanks, quotes, semicolons or braces; for example "ABC-12.3"
    // passes, while "AB C" fails at the space.
    constexpr std::string_view kMarks = "-_.:=+/,";
    return std::all_of(value.begin(), value.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kMarks.find(c) != std::string_view::npos;
    });
}

bool IsMenuTitle(std::string_view title) {
    return std::none_of(title.begin(), title.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        // The check uses the unsigned value, so bytes above 0x7F stay allowed; a signed char would
        // make them negative and so below 0x20.
        return u < 0x20 || u == 0x7F || c == '"' || c == '\'' || c == '\\' || c == '$';
    });
}

std::optional<std::string> FillBootMenu(std::string_view menuTemplate, std::string_view serial,
                                        std::string_view command, std::string_view title) {
    if (!IsKernelParameterValue(serial) || !IsKernelParameterValue(command) || !IsMenuTitle(title))
        return std::nullopt;
    struct Marker {
        std::string_view text;
        std::string_view replacement;
        bool keep; ///< the marker stays and the value follows it
    };
    const std::array<Marker, 3> markers = {
        {{kDriveKey, serial, true}, {kCommandKey, command, true}, {kTitleMarker, title, false}}};
    std::string menu;
    size_t pos = 0;
    while (pos < menuTemplate.size()) {
        const Marker* found = nullptr;
        // None of the three markers is a prefix of another, so at most one matches at a position.
        for (const Marker& m : markers)
            if (menuTemplate.substr(pos).starts_with(m.text))
                found = &m;
        // Example: template "x<TITLE/>y" with title "T" copies x, replaces the marker by T and
        // copies y, giving "xTy"; a key marker is copied itself and its value is inserted after
        // it.
        if (!found) {
            menu += menuTemplate[pos++];
            continue;
        }
        if (found->keep)
            menu += found->text;
        menu += found->replacement;
        pos += found->text.size();
    }
    return menu;
}

PendingBootMenu ParsePendingBootMenu(std::string_view menu) {
    PendingBootMenu pending;
    size_t key = menu.find(kDriveKey);
    // A key at position 0 counts as no drive, just like a missing key.
    if (key == std::string_view::npos || key == 0)
        return pending;
    size_t start = key + kDriveKey.size();
    size_t boot = menu.find(kBootCommand, start);
    if (boot == std::string_view::npos)
        return pending;
    // The character before "boot" is the line break that ends the kernel line.
    std::string_view segment = menu.substr(start, boot > start ? boot - 1 - start : 0);
    if (size_t command = segment.find(kCommandKey); command != std::string_view::npos) {
        // The command is everything after the segment's first "="; the drive part is then cut
        // where the command key begins, and trimming removes the blank between them.
        pending.command = std::string(segment.substr(segment.find('=') + 1));
        segment = segment.substr(0, command);
    }
    pending.drive = std::string(Trimmed(segment));
    return pending;
}

KernelParameters ReadKernelParameters(std::string_view menu) {
    KernelParameters found;
    // Words are split at the six IsBlank characters, so tabs and carriage returns separate words
    // too.
    auto words = [](std::string_view line) {
        std::vector<std::string_view> list;
        for (size_t pos = 0; pos < line.size();) {
            while (pos < line.size() && IsBlank(line[pos]))
                ++pos;
            size_t end = pos;
            while (end < line.size() && !IsBlank(line[end]))
                ++end;
            if (end > pos)
                list.push_back(line.substr(pos, end - pos));
            pos = end;
        }
        return list;
    };
    for (size_t pos = 0; pos < menu.size();) {
        size_t end = menu.find('\n', pos);
        // A last line without a line feed runs to the end of the menu.
        std::string_view line = menu.substr(pos, end == std::string_view::npos ? end : end - pos);
        pos = end == std::string_view::npos ? menu.size() : end + 1;
        std::vector<std::string_view> list = words(line);
        if (list.empty() || (list[0] != "linux" && list[0] != "kernel"))
            continue;
        for (std::string_view word : list) {
            // Only the first occurrence of each key on that line is kept.
            if (!found.drive && word.starts_with(kDriveKey))
                found.drive = std::string(word.substr(kDriveKey.size()));
            if (!found.command && word.starts_with(kCommandKey))
                found.command = std::string(word.substr(kCommandKey.size()));
        }
        // The search stops after the first kernel line, whether or not that line held either key.
        break;
    }
    return found;
}
