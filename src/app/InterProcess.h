#pragma once
// Single-instance guard: finds a running copy through named shared memory and two events.
#include "win/types.h"

class CInterProcess {
  public:
    virtual ~CInterProcess() = default;

    void* m_pView = nullptr;
    win::HANDLE m_hSharedMemory = nullptr;
    win::HANDLE m_hListenerThread = nullptr;
    win::HANDLE m_hDoneEvent = nullptr;
    win::HANDLE m_hReadyEvent = nullptr;

    /// Starts the guard; true when it runs.
    bool Start();
    /// Closes the events and the shared memory.
    void Stop();
};
