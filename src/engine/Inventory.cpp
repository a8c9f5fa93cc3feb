#include "engine/Inventory.h"

#include "core/UpdaterInfo.h"

InventoryLock LockInventory() {
    static std::recursive_mutex mutex;
    return InventoryLock(mutex);
}

bool IsSelectableDevice(int index) {
    auto lock = LockInventory();
    return index >= 0 && index < g_UpdaterInfo.m_iTotalDevices &&
           g_UpdaterInfo.m_arrDevices[index].m_rec.supported != 0;
}

int ChooseSelectedDevice(int index) {
    auto lock = LockInventory();
    if (IsSelectableDevice(index))
        return index;
    for (int i = 0; i < g_UpdaterInfo.m_iTotalDevices; ++i)
        if (IsSelectableDevice(i))
            return i;
    return -1;
}
