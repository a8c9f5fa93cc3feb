#pragma once
// Windows paths on a given machine, for code that has the machine but not the Windows layer
// (the drive engine links only the machine).
#include "win/machine/machine.h"

#include <string>

namespace win::machine {

/// Host path of a Windows path on `m`: "X:\rest" goes into the host folder of drive X (Z: is
/// the host root), backslashes become slashes and doubled separators collapse; a path without a
/// drive is normalised the same way. Empty when the drive is not mapped or the path is a UNC or
/// device name.
std::string HostPathOf(const Machine& m, const std::string& winPath);

} // namespace win::machine
