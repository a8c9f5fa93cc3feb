#include "win/handles.h"

#include <map>
#include <mutex>

namespace win {
namespace {

std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<KernelObject>> g_table;
// Small multiples of four, like Windows handles, so a handle prints as a short number.
uintptr_t g_next = 0x40;

} // namespace

DWORD KernelObject::Wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard lock(g_mutex);
    uintptr_t value = g_next;
    g_next += 4;
    g_table.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> ObjectOfHandle(HANDLE handle) {
    std::lock_guard lock(g_mutex);
    auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_table.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE)
        return 1;
    std::shared_ptr<KernelObject> last; // destroyed outside the lock
    std::lock_guard lock(g_mutex);
    auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_table.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    last = std::move(it->second);
    g_table.erase(it);
    return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto object = ObjectOfHandle(handle);
    return object ? object->Wait(milliseconds) : WAIT_FAILED;
}

} // namespace win
