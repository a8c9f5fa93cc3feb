#pragma once
// Windows paths <-> host paths. "X:\rest" maps into the host folder of drive X (Z: is the host
// root); backslashes become slashes and doubled separators collapse.
#include <string>

namespace win {

/// Host path of a Windows path; empty when its drive is not mapped or it names a device.
std::string ToHostPath(const std::string& winPath);
/// Windows path (on Z:) of a host path.
std::string FromHostPath(const std::string& hostPath);

} // namespace win
