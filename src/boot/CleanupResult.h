#pragma once
// What the clean-up start after a boot-time update tells the user: the result file the update
// image left beside its menu, checked against the revision the drive reports now.
#include "boot/UpdateResultText.h"

#include <optional>
#include <string>

enum class CleanupVerdictKind {
    NoResult, ///< no readable result file
    Active,   ///< the drive runs the revision sent
    PowerOff, ///< the drive runs it once the machine was switched off fully
    NotTaken, ///< the update did not take; `outcome` says why
};

struct CleanupVerdict {
    CleanupVerdictKind kind = CleanupVerdictKind::NoResult;
    BootUpdateOutcome outcome = BootUpdateOutcome::NoMenu; ///< the reason of NotTaken
    std::string drive;                                     ///< serial number text the result names
    std::string sentRevision;                              ///< revision the image brought
    std::string running; ///< revision the drive reports now; empty when it is not there
};

/// The verdict on `result` given the revision the drive with its serial number reports now
/// (nullopt: no such drive now). An image that says the drive runs the new firmware is believed
/// only when the drive reports it.
CleanupVerdict JudgeBootUpdate(const std::optional<BootUpdateResult>& result,
                               const std::optional<std::string>& running);

/// The result file on the root of the menus: the EFI system partition (mounted through
/// MountEFIPart) on a GPT machine, else the Windows drive root. Deleted once read, so a later
/// start never reports an old update as new. nullopt when missing or malformed (traced). Starts
/// the disk tool: never on the window thread.
std::optional<BootUpdateResult> ReadBootUpdateResult();

/// Reads the result file once per run (later calls keep the first reading), re-reads the named
/// drive's revision through the engine and keeps the verdict. On the scan thread of a clean-up
/// start, after a scan.
void ReadCleanupVerdict();

/// The verdict kept by the last ReadCleanupVerdict; NoResult before it.
CleanupVerdict CurrentCleanupVerdict();
