#pragma once
// Windows paths <-> host paths. "X:\rest" maps into the host folder of drive X (Z: is the host
// root) as machine::HostPathOf reads it.
#include "win/machine/host_path.h"

#include <string>

namespace win {

using machine::LastLink;

/// Host path of a Windows path on the current machine; empty when its drive is not mapped, it
/// names a device or its links loop.
std::string ToHostPath(const std::string& winPath, LastLink last = LastLink::Follow);
/// Windows path (on Z:) of a host path.
std::string FromHostPath(const std::string& hostPath);

} // namespace win
