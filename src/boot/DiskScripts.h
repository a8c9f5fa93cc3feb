#pragma once
// Disk operations through scripts for the system's "diskpart", and the configuration manager's
// rescan of the device tree. Scripts live in the work folder; the operations share their file
// names, so they run one at a time (a lock inside sees to it).

#include "util/Launchers.h"

#include <string>

/// How long diskpart may run. What comes next uses what it did (a letter, a deleted partition),
/// so it runs to its end; a busy disk can be slow, and only a hung tool takes longer than this.
inline constexpr win::DWORD kDiskpartWaitMs = 5 * 60 * 1000;

/// Runs "diskpart `option` `path`" hidden until it ends, at most kDiskpartWaitMs, and logs any
/// end but a clean one.
ToolEnd RunDiskpart(const char* option, const std::string& path);

/// Writes `script` to "efiscr00.txt" in the work folder, runs "diskpart -s" on it until the tool
/// ends (bounded, as a hung tool must not hold a boot-time operation forever) and deletes the
/// file. 1 when diskpart ran and ended with 0; 0 when the work folder is not private to the
/// user, the file cannot be written, or the tool did not start, failed or still runs.
int RunDiskpartScript(const std::string& script);

/// Takes disk `disk` online (`online` nonzero) or offline. Returns the first free drive letter,
/// which means nothing to the caller.
char SetDiskOnline(int disk, int online);

/// Makes diskpart rescan the disks with "rescan.txt" in the work folder, written from the
/// program's resource BIN 145 when missing and kept for later calls. Nonzero when diskpart was
/// started; 0 when the script cannot be provided or the tool not started.
int RescanDisks();

/// Re-enumerates the whole device tree. 1 on success, 0 (printed with the manager's code) when
/// the root node cannot be found or re-enumerated.
int RescanDevices();
