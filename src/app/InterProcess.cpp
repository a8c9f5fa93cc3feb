/*
 * Lets one copy of the program run over the named shared-memory block. Start creates the block;
 * when it already exists, it opens the block and both events, writes command 7 and signals Ready
 * for the running copy, then returns false. The first copy keeps the objects; after StartListener,
 * its thread waits on Ready, reads the command word under m_lock and runs m_onShowWindow for 7, or
 * sets Done and runs m_onExit for any other word. Stop closes everything under that lock.
 */
#include "app/InterProcess.h"

#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"
#include "win/dialogs.h"
#include "win/named_objects.h"
#include "win/system.h"
#include "win/threads.h"

#include <cstdint>

namespace {

const char* const kModule = "InterProcess";
const char* const kSharedMemoryName = "QelvariZODUrizavuSharedMem";
const char* const kDoneEventName = "QelvariZODUrizavuDone";
const char* const kReadyEventName = "QelvariZODUrizavuReady";
constexpr win::DWORD kSharedMemoryBytes = 2052;
constexpr uint32_t kShowWindowCommand = 7;

// The command word is the block's first four bytes, little-endian.
void WriteCommand(void* view, uint32_t command) {
    // Written byte by byte, lowest first, so the layout is independent of byte order: 7 is stored
    // as 07 00 00 00.
    auto* bytes = static_cast<unsigned char*>(view);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(command >> (8 * i));
}

uint32_t ReadCommand(const void* view) {
    auto* bytes = static_cast<const unsigned char*>(view);
    uint32_t command = 0;
    for (int i = 0; i < 4; ++i)
        command |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return command;
}

// Nulling the handle keeps a later close from closing it twice.
void CloseIfOpen(win::HANDLE& handle) {
    if (handle)
        win::CloseHandle(handle);
    handle = nullptr;
}

void RunOrTrace(const std::function<void()>& hook, const char* missing) {
    if (hook)
        hook();
    else
        DebugTrace("%s--IntercomInstance: %s\n", kModule, missing);
}

// Creates or opens both events; false, traced, when one cannot be had.
bool OpenEvents(win::HANDLE& done, win::HANDLE& ready) {
    // Auto-reset events that start unsignalled; an existing event of the same name is opened
    // instead.
    done = win::CreateEventA(nullptr, 0, 0, kDoneEventName);
    ready = done ? win::CreateEventA(nullptr, 0, 0, kReadyEventName) : nullptr;
    if (ready)
        return true;
    DebugTrace("%s - Init: CreateEvent FAILED, err: %d\n", kModule,
               static_cast<int>(win::GetLastError()));
    return false;
}

} // namespace

bool CInterProcess::Start() {
    std::unique_lock lock(m_lock);
    m_pView = nullptr;
    // Every field starts null, so Stop after any failure below closes only what this call
    // obtained.
    m_hListenerThread = m_hDoneEvent = m_hReadyEvent = nullptr;
    m_hSharedMemory =
        win::CreateFileMappingA(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0,
                                kSharedMemoryBytes, kSharedMemoryName);
    if (!m_hSharedMemory) {
        int error = static_cast<int>(win::GetLastError());
        lock.unlock();
        DebugTrace("%s - Init: CreateFileMapping FAILED, err: %d\n", kModule, error);
        win::MessageBoxW(nullptr, "Create File Mapping FAILED.",
                         g_UpdaterInfo.m_culture.m_strAppTitle, win::MB_ICONERROR | win::MB_OK);
        return false;
    }
    // CreateFileMapping also succeeds on an existing name, returning that mapping and setting
    // ERROR_ALREADY_EXISTS; this is how a running copy is detected.
    if (win::GetLastError() == win::ERROR_ALREADY_EXISTS) {
        DebugTrace("%s - Init: OpenFileMapping FAILED, An instance of Qelvari ZOD Urizavu is "
                   "already running.\n",
                   kModule);
        if (!OpenBlock() || !OpenEvents(m_hDoneEvent, m_hReadyEvent))
            return false;
        WriteCommand(m_pView, kShowWindowCommand);
        // Ready is auto-reset: the signal wakes one waiting listener, or stays set until the
        // running copy's listener starts.
        win::SetEvent(m_hReadyEvent);
        win::Sleep(100);
        // Two copies over one work folder would fight over its files: this one ends.
        DebugTrace("%s - Init: the running copy shows its window; this copy ends\n", kModule);
        return false;
    }
    if (!OpenBlock() || !OpenEvents(m_hDoneEvent, m_hReadyEvent))
        return false;
    m_bHeld = true;
    return true;
}

bool CInterProcess::StartListener() {
    win::DWORD id = 0;
    std::lock_guard lock(m_lock);
    m_hListenerThread =
        win::CreateThread(nullptr, 0, &CInterProcess::IntercomInstance, this, 0, &id);
    if (!m_hListenerThread) {
        DebugTrace("%s - Init: CreateThread FAILED, err: %d\n", kModule,
                   static_cast<int>(win::GetLastError()));
        return false;
    }
    DebugTrace("%s--Init: THREAD IntercomInstance: %d\n", kModule, static_cast<int>(id));
    DebugTrace("%s--Init: THREAD IntercomDispatch: %d\n", kModule, static_cast<int>(id));
    return true;
}

bool CInterProcess::OpenBlock() {
    win::HANDLE opened = win::OpenFileMappingA(win::FILE_MAP_WRITE, 0, kSharedMemoryName);
    if (!opened) {
        DebugTrace("%s - Init: OpenFileMapping FAILED.\n", kModule);
        return false;
    }
    // The old handle is closed only after the new one is open, so the named mapping never loses
    // its last handle in between.
    CloseIfOpen(m_hSharedMemory);
    m_hSharedMemory = opened;
    m_pView = win::MapViewOfFile(opened, win::FILE_MAP_WRITE, 0, 0, kSharedMemoryBytes);
    if (!m_pView) {
        DebugTrace("%s - Init: MapViewOfFile FAILED, err: %d\n", kModule,
                   static_cast<int>(win::GetLastError()));
        return false;
    }
    return true;
}

void CInterProcess::Stop() {
    std::lock_guard lock(m_lock);
    CloseIfOpen(m_hReadyEvent);
    CloseIfOpen(m_hDoneEvent);
    if (m_pView)
        win::UnmapViewOfFile(m_pView);
    // A null view is what tells a listener woken after Stop to end.
    m_pView = nullptr;
    CloseIfOpen(m_hSharedMemory);
}

win::DWORD CInterProcess::IntercomInstance(void* parameter) {
    auto* guard = static_cast<CInterProcess*>(parameter);
    if (!guard) {
        DebugTrace("%s - IntercomInstance: FAILED to start Intercommunication\n", kModule);
        return 0;
    }
    for (;;) {
        win::HANDLE ready = nullptr;
        {
            std::lock_guard lock(guard->m_lock);
            ready = guard->m_hReadyEvent;
        }
        // A failed wait, for instance on a closed handle, ends the thread.
        if (win::WaitForSingleObject(ready, win::INFINITE) != win::WAIT_OBJECT_0)
            return 0;
        uint32_t command = 0;
        {
            std::lock_guard lock(guard->m_lock);
            if (!guard->m_pView)
                return 0; // stopped while the signal came
            command = ReadCommand(guard->m_pView);
            // Done is set before the exit hook runs, under the lock that keeps Stop from closing
            // the handle meanwhile.
            if (command != kShowWindowCommand)
                win::SetEvent(guard->m_hDoneEvent);
        }
        // Any word other than 7, a zeroed block included, counts as an exit request.
        if (command != kShowWindowCommand) {
            DebugTrace("%s--IntercomInstance: Exiting the application\n", kModule);
            RunOrTrace(guard->m_onExit, "no exit action set");
            return 0;
        }
        DebugTrace("%s--IntercomInstance: Received event Ready\n", kModule);
        RunOrTrace(guard->m_onShowWindow, "no window to show");
    }
}
