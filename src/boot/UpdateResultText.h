#pragma once
// The result file the update image leaves beside its boot menu for the clean-up start: a small
// line-based text, written by the image's update tool and read back, shape checked, by the
// program. Pure functions over text, shared by the program and the machine tool.
//
//   qelvari-update-result 1
//   drive=QX5A19000123
//   old=R0100000
//   sent=R0200000
//   outcome=active
//   reason=the drive runs R0200000
#include <optional>
#include <string>
#include <string_view>

/// Name of the result file, in the folder of the menu the image was started with.
inline constexpr const char* kBootUpdateResultName = "qelvari-result.txt";

/// What the update image's job came to.
enum class BootUpdateOutcome {
    Active,         ///< the drive runs the revision sent
    PowerCycle,     ///< the drive takes the revision sent at the next power cycle
    Unchanged,      ///< the drive took the image and still reports its old revision
    Locked,         ///< the drive is locked by a password and refused the download
    Refused,        ///< the drive refused the image (another model, bad image, refusal)
    TransferFailed, ///< the download broke off
    NoDrive,        ///< no drive has the serial number the menu names
    NoMenu,         ///< no boot menu was found
    BadMenu,        ///< the menu names no drive or command on its kernel line
    NoImage,        ///< no "update.flu" beside the menu's root
    BadCommand,     ///< the menu's command is not one the image knows
};

struct BootUpdateResult {
    std::string drive;        ///< serial number text of the drive the menu named
    std::string oldRevision;  ///< revision the drive ran before; empty when not reached
    std::string sentRevision; ///< revision the image brings; empty when not read
    BootUpdateOutcome outcome = BootUpdateOutcome::NoMenu;
    std::string reason; ///< one short line for people
};

/// The outcome's code in the file ("active", "power-cycle", ...).
const char* OutcomeCode(BootUpdateOutcome outcome);

/// The file's text; line breaks and other control characters in a field become blanks.
std::string FormatBootUpdateResult(const BootUpdateResult& result);

/// Reads a result file's text: the header line, then each of drive, old, sent, outcome and
/// reason exactly once as key=value lines (CR LF or LF), nothing else. At most 4 KiB. On a
/// fault nullopt and one line in `error` naming the line and field.
std::optional<BootUpdateResult> ParseBootUpdateResult(std::string_view text, std::string& error);
