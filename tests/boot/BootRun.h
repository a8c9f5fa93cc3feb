#pragma once
// The state record of a boot-time operation's run on the current machine, as the program's start
// and scan leave it; shared by the tests and the driver they run as a process.
#include <string>

namespace qzutest {

/// The serial number of the drive the menus are written for.
inline constexpr const char* kBootSerial = "QZUBOOT0001";

/// Points the state record at the current machine as the program's start would: work folder
/// "C:\Temp\QelvariZODUrizavu\", Windows root "C:\", program folder `programFolder` (a Windows
/// path ending in a backslash), the processor facts of the profile, `gpt` as the scan's partition
/// style, the menu templates and drive 0 selected with kBootSerial.
void PrepareBootRun(bool gpt, const std::string& programFolder);

} // namespace qzutest
