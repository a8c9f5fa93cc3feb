#pragma once
// Single-instance guard: finds a running copy through named shared memory and two events.
#include "win/types.h"

#include <atomic>
#include <functional>
#include <mutex>

class CInterProcess {
  public:
    virtual ~CInterProcess() = default;

    void* m_pView = nullptr;
    win::HANDLE m_hSharedMemory = nullptr;
    win::HANDLE m_hListenerThread = nullptr;
    win::HANDLE m_hDoneEvent = nullptr;
    win::HANDLE m_hReadyEvent = nullptr;

    /// What the listener does, on its own thread, when another copy asks for the window
    /// (command 7: restore it, or while it is not open yet wait 500 ms, redraw and restore it),
    /// and for any other command after signalling Done (ExitMe). Set by start-up before Start;
    /// while unset, each writes a trace line.
    std::function<void()> m_onShowWindow;
    std::function<void()> m_onExit;

    /// Claims the guard for this copy; true when it holds it. False when the shared memory cannot
    /// be created (the user is told), when another copy runs (that copy is asked to show its
    /// window, and this one should end quietly), or when the objects cannot be opened. A command
    /// sent meanwhile waits in the Ready event until StartListener.
    bool Start();
    /// Starts the listener thread once what its hooks act on is in place (the work folder, the
    /// engine, the window object): an exit asked for earlier would race the start-up writing
    /// them. False, traced, when no thread starts.
    bool StartListener();
    /// True once Start has succeeded in this process (Stop does not change it): this copy is the
    /// one that runs, and the work folder's files are its own.
    bool Held() const { return m_bHeld; }
    /// Closes the events, the view and the shared memory. The listener stays blocked and ends
    /// with the process; a signal that still reaches it finds no view and ends it.
    void Stop();

    /// The listener thread: waits for Ready and acts on the command word. `parameter` is the
    /// guard.
    static win::DWORD IntercomInstance(void* parameter);

  private:
    /// Opens the block by name for writing into m_hSharedMemory (closing the handle it had) and
    /// maps it into m_pView; false, traced, when it cannot.
    bool OpenBlock();

    // Owner: the guard. Guards the handle and view fields between Start/Stop and the listener;
    // held only for field access and the command word, never while a hook or a message box runs.
    std::mutex m_lock;
    std::atomic<bool> m_bHeld{false};
};
