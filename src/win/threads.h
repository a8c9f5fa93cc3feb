#pragma once
// Threads with Windows handles: start, wait with or without a limit, exit code.
#include "win/handles.h"
#include "win/types.h"

#include <cstddef>

namespace win {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr DWORD STILL_ACTIVE = 259;

/// Starts `start(parameter)` on a new thread and returns its handle; the thread's id (as
/// GetCurrentThreadId gives it inside the thread) goes to `threadId` when given. Security and
/// stack size are accepted and ignored; creation flags other than 0 (a suspended start) are
/// not supported: null with ERROR_NOT_SUPPORTED. Closing the handle does not stop the thread.
HANDLE CreateThread(const void* security, size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId);

/// The thread's result, or STILL_ACTIVE while it runs; FALSE for a handle that is no thread.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

} // namespace win
