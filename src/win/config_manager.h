#pragma once
// The configuration manager's device tree: finding a device node and asking for its
// re-enumeration (the way the program makes the system look for new disks).
#include "win/types.h"

namespace win {

using DEVINST = DWORD;
using CONFIGRET = DWORD;

constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
constexpr DWORD CM_LOCATE_DEVNODE_NORMAL = 0;
constexpr DWORD CM_REENUMERATE_NORMAL = 0;

/// The node of `deviceId` into `node`; a null id names the root of the device tree, the only
/// node the machine knows (CR_NO_SUCH_DEVNODE for any other). CR_INVALID_POINTER without `node`.
CONFIGRET CM_Locate_DevNodeA(DEVINST* node, const char* deviceId, DWORD flags);

/// Re-enumerates the devices below `node`: recorded in the machine's event log ("devices").
/// CR_INVALID_DEVNODE for a node CM_Locate_DevNodeA did not give.
CONFIGRET CM_Reenumerate_DevNode(DEVINST node, DWORD flags);

} // namespace win
