#pragma once
// A drive's boot configuration entry for a boot-time update: made with bcdedit.exe so that the
// next start runs the update image once (UEFI: first in the firmware's display order; legacy: a
// boot-sector entry chosen for the next start only), and undone again.
#include <string>

class BootEntry {
  public:
    virtual ~BootEntry() = default;

    std::string UUID;             ///< entry created or reused, with its braces; empty when none
    std::string m_strDescription; ///< description the entry was created with
    std::string m_strOutput;      ///< output of the last RunCommand
    /// Takes the boot files placed for the update off the Windows drive root it is given (and
    /// off the EFI system partition); DeleteBootEntry calls it. Null: this entry placed none.
    void (*removeUpdateFiles)(const std::string& root) = nullptr;

    // Only one of these operations runs at a time in the process (they share "bootorder.txt");
    // each waits for another one to end.

    /// Runs `commandLine` hidden and keeps one read of its output (at most 8192 bytes) in
    /// m_strOutput. Nonzero when it ran and printed something; an error text counts as run.
    int RunCommand(const std::string& commandLine);
    /// Saves the firmware's display order ("bcdedit.exe /enum {fwbootmgr}") to `path` in text
    /// mode: 0, or -1 when the file cannot be written.
    int SaveBootOrder(const std::string& path);
    /// Sets the display order saved in `path` again and deletes the file: 0 when done or when it
    /// holds nothing to restore (the file stays), -1 when it is missing, names no identifier on
    /// its "displayorder" line, or the tool did not run.
    int RestoreBootOrder(const std::string& path);
    /// Deletes every entry of the store whose description holds "Qelvari ZOD Urizavu" (case
    /// matters) and whose section some other line follows.
    void CleanupFFUEntries();
    /// The identifier of the active entry described exactly `description`; empty when none.
    std::string FindEntryByDescription(const std::string& description);
    /// Deletes the entry `identifier`: RunCommand's result, 0 for an empty identifier.
    int DeleteBCDEntry(const std::string& identifier);
    /// Makes the entry and registers the clean-up start: 1 prepared, 0 failed (undone when the
    /// entry existed already).
    int CreateBootEntry(const std::string& description);
    /// Undoes CreateBootEntry for the entry `be`: the display order, the placed files, the entry
    /// and every other of the program's, the clean-up start. Always 1.
    int DeleteBootEntry(BootEntry be);
};
