/*
 * Models a device tree that has only a root node, fixed at 1. CM_Locate_DevNodeA hands that node
 * out for a null or empty id. CM_Reenumerate_DevNode accepts only that node and only records the
 * request in the machine's event log.
 */
#include "win/config_manager.h"

#include "win/machine/machine.h"

namespace win {
namespace {
constexpr DEVINST kRootNode = 1;
} // namespace

CONFIGRET CM_Locate_DevNodeA(DEVINST* node, const char* deviceId, DWORD) {
    if (!node)
        return CR_INVALID_POINTER;
    *node = 0;
    if (deviceId && *deviceId)
        return CR_NO_SUCH_DEVNODE;
    *node = kRootNode;
    return CR_SUCCESS;
}

CONFIGRET CM_Reenumerate_DevNode(DEVINST node, DWORD flags) {
    if (node != kRootNode)
        return CR_INVALID_DEVNODE;
    machine::LogEvent("devices",
                      {{"call", "CM_Reenumerate_DevNode"}, {"node", "root"}, {"flags", flags}});
    return CR_SUCCESS;
}

} // namespace win
