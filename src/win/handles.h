#pragma once
// Kernel-object handles: every object the layer hands out as a HANDLE (threads, devices, ...)
// lives behind one table, so CloseHandle works on any of them and a stale handle is refused.
#include "win/types.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace win {

/// Base of the objects behind handles. Waitable objects override Wait.
class KernelObject {
  public:
    virtual ~KernelObject() = default;
    /// WAIT_OBJECT_0 when signalled within `milliseconds` (INFINITE: no limit), WAIT_TIMEOUT
    /// otherwise; objects that cannot be waited on give WAIT_FAILED with ERROR_INVALID_HANDLE.
    virtual DWORD Wait(DWORD milliseconds);
};

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

/// For Wait of an object whose state `lock` guards: waits on `changed` until `signalled()` holds,
/// at most `milliseconds` (INFINITE: no limit). WAIT_OBJECT_0 or WAIT_TIMEOUT.
template <class Signalled>
DWORD WaitUntilSignalled(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                         DWORD milliseconds, Signalled signalled) {
    if (milliseconds == INFINITE)
        changed.wait(lock, signalled);
    else if (!changed.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled))
        return WAIT_TIMEOUT;
    return WAIT_OBJECT_0;
}

/// Enters `object` in the handle table; handle values are never reused.
HANDLE NewHandle(std::shared_ptr<KernelObject> object);
/// The object behind a live handle, or null (with ERROR_INVALID_HANDLE). The object stays
/// alive while the caller holds it, even if the handle is closed meanwhile.
std::shared_ptr<KernelObject> ObjectOfHandle(HANDLE handle);

/// The object behind a live handle when it is a T; null with ERROR_INVALID_HANDLE otherwise.
template <class T> std::shared_ptr<T> ObjectOf(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(ObjectOfHandle(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

/// Removes the handle; the object goes when nothing else holds it. FALSE with
/// ERROR_INVALID_HANDLE for a handle that is not live. The current-process pseudo handle closes
/// as a no-op, as on Windows.
BOOL CloseHandle(HANDLE handle);

/// Waits for a waitable object: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

} // namespace win
