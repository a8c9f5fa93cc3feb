#pragma once
// Named shared memory and named auto-reset events, shared by the processes of one user on one
// machine. As on Windows, an object lives while some live process has it open (a handle or a
// view); a process that was killed leaves nothing that counts as open.
#include "win/handles.h"
#include "win/types.h"

#include <cstddef>
#include <string>

namespace win {

constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

/// Creates the named shared memory block of `sizeLow` bytes, zero-filled, with GetLastError()
/// ERROR_SUCCESS; when it exists, opens it (the size asked for is ignored) with
/// ERROR_ALREADY_EXISTS. Only page-file backed (`file` INVALID_HANDLE_VALUE), PAGE_READWRITE,
/// named blocks: else null with ERROR_NOT_SUPPORTED; a size of 0 or of 4 GiB and more gives
/// ERROR_INVALID_PARAMETER; a name held by an event gives ERROR_INVALID_HANDLE.
HANDLE CreateFileMappingA(HANDLE file, const void* security, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, const std::string& name);
/// Opens an existing block (the access asked for is not checked); null with ERROR_FILE_NOT_FOUND
/// when no live process has it open, ERROR_INVALID_HANDLE when the name is an event's.
HANDLE OpenFileMappingA(DWORD access, BOOL inheritHandle, const std::string& name);
/// Maps `bytes` (0: all) from the block's start, writable with FILE_MAP_WRITE or
/// FILE_MAP_ALL_ACCESS, read-only with FILE_MAP_READ. The view keeps the block alive until
/// UnmapViewOfFile. Null with ERROR_ACCESS_DENIED past the block's end or without an access
/// right, ERROR_NOT_SUPPORTED for an offset other than 0.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
/// FALSE with ERROR_INVALID_ADDRESS for an address that is no view's start.
BOOL UnmapViewOfFile(const void* view);

/// Creates a named auto-reset event (error ERROR_SUCCESS), or opens it when it exists
/// (ERROR_ALREADY_EXISTS; the initial state asked for is ignored). Manual-reset and unnamed
/// events give null with ERROR_NOT_SUPPORTED; a name held by a block gives ERROR_INVALID_HANDLE.
/// WaitForSingleObject waits on it: one SetEvent releases one waiter, and a signal that finds
/// no waiter stays until a wait takes it.
HANDLE CreateEventA(const void* security, BOOL manualReset, BOOL initialState,
                    const std::string& name);
/// Opens an existing event; errors as OpenFileMappingA.
HANDLE OpenEventA(DWORD access, BOOL inheritHandle, const std::string& name);
/// Signals the event; FALSE with ERROR_INVALID_HANDLE for a handle that is no event.
BOOL SetEvent(HANDLE event);

} // namespace win
