#pragma once
// Windows paths on a given machine, for code that has the machine but not the Windows layer
// (the drive engine links only the machine).
#include "win/machine/machine.h"

#include <string>

namespace win::machine {

/// Whether a link named by the last component is itself the file meant (delete, rename, its own
/// attributes) or stands for its target (open, copy, change attributes).
enum class LastLink { Follow, Keep };

/// Host path of a Windows path on `m`. The text is read as Windows reads it: "/" and "\" both
/// separate, doubled separators collapse, "." goes and ".." stops at the drive root. A path
/// without a drive, and a relative one, start at the root of the machine's "SystemDrive" (the
/// process's current folder); "X:name" starts at the root of X. Links inside a drive's host
/// folder resolve within that folder, so none leads out of it (Z: is the host root itself).
/// Empty when the drive is not mapped, the path is a UNC or device name, or links loop.
std::string HostPathOf(const Machine& m, const std::string& winPath,
                       LastLink last = LastLink::Follow);

} // namespace win::machine
