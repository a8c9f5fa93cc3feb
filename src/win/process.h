#pragma once
// Processes and anonymous pipes. A Windows command line starts a host program: its name is
// looked up in the machine's System32 folder, then in the program's folder, and the child gets
// the arguments the Windows rules split from the line. Only the standard handles reach a child
// (a host program knows no other Windows handle), so inheritance matters only for them.
#include "win/files.h"
#include "win/handles.h"
#include "win/threads.h"
#include "win/types.h"

#include <string>

namespace win {

constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

constexpr DWORD HANDLE_FLAG_INHERIT = 0x00000001;
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

struct STARTUPINFOA {
    DWORD cb = sizeof(STARTUPINFOA);
    DWORD dwFlags = 0;
    WORD wShowWindow = 0; ///< SW_HIDE or a showing state of window.h, with STARTF_USESHOWWINDOW
    HANDLE hStdInput = nullptr;
    HANDLE hStdOutput = nullptr;
    HANDLE hStdError = nullptr;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess = nullptr;
    HANDLE hThread = nullptr;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

/// An anonymous pipe: `read` gets what is written to `write`. Both handles are inheritable when
/// `security` asks for it. `size` is a hint and is ignored.
BOOL CreatePipe(HANDLE* read, HANDLE* write, const SECURITY_ATTRIBUTES* security, DWORD size);
/// Sets the inherit flag of a pipe handle (`mask` HANDLE_FLAG_INHERIT); FALSE with
/// ERROR_NOT_SUPPORTED for other handles or flags.
BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags);
/// Reads what the pipe holds, waiting until at least one byte is there; FALSE with
/// ERROR_BROKEN_PIPE (and 0 bytes) once every write handle is closed and the pipe is empty.
/// `overlapped` must be null. A physical drive opened for reading (devices.h) gives its sectors
/// from where the last read ended: `size` a whole number of sectors (else
/// ERROR_INVALID_PARAMETER), ERROR_ACCESS_DENIED when opened without read access, ERROR_IO_DEVICE
/// for a disk that cannot be read; a volume handle gives ERROR_INVALID_FUNCTION.
BOOL ReadFile(HANDLE handle, void* buffer, DWORD size, DWORD* bytesRead, void* overlapped);
/// How many bytes a read would get at once, without waiting; FALSE with ERROR_BROKEN_PIPE once
/// the pipe is empty and every write handle closed. Copying the bytes is not supported: `buffer`
/// must be null (else ERROR_NOT_SUPPORTED).
BOOL PeekNamedPipe(HANDLE handle, void* buffer, DWORD size, DWORD* bytesRead, DWORD* available,
                   DWORD* leftThisMessage);

/// Starts a program. `applicationName` (may be null) is the program's path, used as it is;
/// without it the first argument of `commandLine` names it: ".exe" is added when it has no
/// extension, and a name without a folder is looked up in the machine's System32 folder (where
/// a file the machine lacks is taken from the stand-in tools, see README), then in the
/// program's folder. Standard handles: with STARTF_USESTDHANDLES each given pipe handle that is
/// inheritable reaches the child when `inheritHandles` is set, and the child gets nothing for a
/// null or not inherited one; without it the child shares the caller's output and error unless
/// it is hidden (SW_HIDE or CREATE_NO_WINDOW). `environment` is a block of "NAME=value" texts
/// each ended by a zero, with one more zero at its end; null gives the caller's environment.
/// `currentDirectory` (a Windows folder; null: the caller's) is where the child starts; the
/// security records are ignored. FALSE with ERROR_FILE_NOT_FOUND for a program that is not
/// there, ERROR_ACCESS_DENIED for one that cannot run, ERROR_BAD_EXE_FORMAT,
/// ERROR_INVALID_HANDLE for a standard handle that is no pipe, ERROR_DIRECTORY for a current
/// directory that is no folder, ERROR_NOT_SUPPORTED for other creation flags. The
/// process and thread handles (the thread's stands for the process) are closed with
/// CloseHandle; WaitForSingleObject waits for the end.
BOOL CreateProcessA(const char* applicationName, const std::string& commandLine,
                    const SECURITY_ATTRIBUTES* processSecurity,
                    const SECURITY_ATTRIBUTES* threadSecurity, BOOL inheritHandles, DWORD flags,
                    const char* environment, const char* currentDirectory,
                    const STARTUPINFOA* startup, PROCESS_INFORMATION* info);

/// The exit code, STILL_ACTIVE while the process runs; a process killed by a host signal gives
/// 128 + the signal number. FALSE for a handle that is no process.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
/// Ends the process at once with `exitCode`; one that had ended already keeps its own code.
BOOL TerminateProcess(HANDLE process, unsigned exitCode);

/// The WOW64 switches of the file-system redirection: recorded in the machine's event log, with
/// no effect on paths. They work when the machine runs the program under WOW64; elsewhere FALSE
/// with ERROR_INVALID_FUNCTION. Kernel32 exports them on 64-bit Windows and from Vista on.
BOOL Wow64DisableWow64FsRedirection(void** oldValue);
BOOL Wow64RevertWow64FsRedirection(void* oldValue);

} // namespace win
