#pragma once
// Readers of what bcdedit.exe prints and of the display order saved from it: pure functions over
// a text, so they are tested on fixtures and fuzzed.
#include <string>
#include <string_view>
#include <vector>

/// The lines of a text split at line feeds, each without its line feed (a carriage return before
/// it stays); a text that ends in a line feed has no empty line after it.
std::vector<std::string_view> ListingLines(std::string_view text);

/// The first identifier in braces of a tool's output: the text from the first "{" through the
/// first "}". Empty when "}" is missing, at position 0, or not after "{".
std::string FirstIdentifier(std::string_view output);

/// What a listing says about one section: the texts of its "identifier", "device",
/// "description" and "path" lines (trimmed, ended by a carriage return as by a line feed), and
/// the last line that matched none of them. A
/// section runs from one dash underline to the next (so the next section's title is its "other")
/// or to the end.
struct ListingSection {
    std::string identifier;
    std::string device;
    std::string description;
    std::string path;
    std::string other;
};

/// The sections of a listing in order, the part before the first underline included.
std::vector<ListingSection> ListingSections(std::string_view listing);

/// The identifier of the first section of a listing whose trimmed "description" equals
/// `description` exactly, after its "identifier" line; empty when there is none.
std::string FindIdentifierByDescription(std::string_view listing, std::string_view description);

/// The command that restores a display order saved from "bcdedit.exe /enum {fwbootmgr}".
struct SavedDisplayOrder {
    enum Kind {
        Nothing, ///< no "displayorder" line, or the text ends within its identifiers
        Invalid, ///< the "displayorder" line holds no "{"
        Command, ///< `command` restores the order
    } kind = Nothing;
    /// "bcdedit.exe /set {fwbootmgr} displayorder " and each identifier line's text from its
    /// "{" to the first carriage return or line feed, less the blanks before it, followed by one
    /// space.
    std::string command;
};

/// Reads a saved display order as lines of at most 8191 characters.
SavedDisplayOrder ReadSavedDisplayOrder(std::string_view saved);
