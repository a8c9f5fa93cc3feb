#pragma once
// The text of a boot loader menu: its markers filled in, and the pending drive and command read
// back from a written "menu.lst". Pure functions over text, so they can be fuzzed.
#include <optional>
#include <string>
#include <string_view>

/// True when `value` may follow "qelvari.drive=" or "qelvari.command=" on a kernel line: letters,
/// digits and "-_.:=+/," only, so it stays one kernel parameter and cannot open a new one or a
/// new menu command in either loader's syntax. The empty text is allowed.
bool IsKernelParameterValue(std::string_view value);

/// True when `title` may stand in a menu's title: no control characters, quotes, backslash or
/// "$", which would end the title or be expanded by GRUB.
bool IsMenuTitle(std::string_view title);

/// `menuTemplate` with "qelvari.drive=" followed by `serial`, "qelvari.command=" followed by
/// `command` and "<TITLE/>" replaced by `title`, in one pass from left to right, so a value is
/// never searched for markers. Empty when a value fails the checks above.
std::optional<std::string> FillBootMenu(std::string_view menuTemplate, std::string_view serial,
                                        std::string_view command, std::string_view title);

/// What a written "menu.lst" says is pending.
struct PendingBootMenu {
    std::string drive; ///< serial number text after "qelvari.drive=", trimmed; empty: none
    /// Text after the first "=" of that segment, when it names "qelvari.command=".
    std::optional<std::string> command;
};

/// Reads the drive and command from the text of "menu.lst": the segment after the first
/// "qelvari.drive=" up to the character before the following "boot"; when it names
/// "qelvari.command=", everything after its first "=" is the command and the drive ends before
/// that key. No drive when the key is missing, at the very start, or no "boot" follows it.
PendingBootMenu ParsePendingBootMenu(std::string_view menu);

/// The drive and command a menu ("grub.cfg" or "menu.lst") hands the update image, as the image
/// finds them on its kernel command line.
struct KernelParameters {
    std::optional<std::string> drive;   ///< value of the first "qelvari.drive=" parameter
    std::optional<std::string> command; ///< value of the first "qelvari.command=" parameter
};

/// Reads the first kernel line of `menu` (first word "linux" or "kernel") split at blanks; a key
/// counts only as a whole parameter's start. Both missing when the menu has no kernel line.
KernelParameters ReadKernelParameters(std::string_view menu);
