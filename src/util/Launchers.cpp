/*
 * Starts system tools as hidden processes. StartHidden does the shared work: it hides the window,
 * optionally redirects output, and on a WOW64 machine switches file-system redirection off only
 * around CreateProcessA. RunHidden and RunHiddenToEnd differ in how long they wait and what they
 * report. RunAndCapture gives RunHidden a pipe and reads it to the end.
 */
#include "util/Launchers.h"

#include "core/UpdaterInfo.h"
#include "win/modules.h"
#include "win/process.h"
#include "win/window.h"

namespace {

constexpr win::DWORD kToolWaitMs = 3000;
constexpr win::DWORD kReadBlock = 8192;

using DisableRedirection = win::BOOL (*)(void** oldValue);
using RevertRedirection = win::BOOL (*)(void* oldValue);

// The redirection switches of kernel32; either may be missing on older systems. Looked up for
// each launch, since only then is the machine known.
class RedirectionSwitches {
  public:
    // Either pointer stays null when its export is missing, and StartHidden then skips that
    // switch.
    RedirectionSwitches() : m_kernel32(win::LoadLibraryA("Kernel32.dll")) {
        disable = reinterpret_cast<DisableRedirection>(
            win::GetProcAddress(m_kernel32, "Wow64DisableWow64FsRedirection"));
        revert = reinterpret_cast<RevertRedirection>(
            win::GetProcAddress(m_kernel32, "Wow64RevertWow64FsRedirection"));
    }
    ~RedirectionSwitches() { win::FreeLibrary(m_kernel32); }
    RedirectionSwitches(const RedirectionSwitches&) = delete;
    RedirectionSwitches& operator=(const RedirectionSwitches&) = delete;

    DisableRedirection disable = nullptr;
    RevertRedirection revert = nullptr;

  private:
    win::HMODULE m_kernel32;
};

// Starts `commandLine` hidden; its process handle (the caller closes it), or null when it was
// not started or the redirection could not be switched back on.
win::HANDLE StartHidden(const std::string& commandLine, win::HANDLE output) {
    win::STARTUPINFOA startup;
    startup.dwFlags = win::STARTF_USESHOWWINDOW;
    startup.wShowWindow = win::SW_HIDE;
    if (output) {
        startup.dwFlags |= win::STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    // Redirection is touched only when the state record marks the program as WOW64 and the export
    // exists; otherwise creation runs unchanged.
    const bool wow64 = g_UpdaterInfo.m_sysInfo.m_bIsWow64 != 0;
    RedirectionSwitches switches;
    void* redirection = nullptr;
    if (wow64 && switches.disable && !switches.disable(&redirection))
        return nullptr;
    win::PROCESS_INFORMATION process;
    // Handles are inherited (the fifth argument is 1), which lets the child write to `output`.
    bool created = win::CreateProcessA(nullptr, commandLine, nullptr, nullptr, 1, 0, nullptr,
                                       nullptr, &startup, &process) != 0;
    // True unless a needed revert failed. A process created while the revert failed has its handle
    // closed and counts as not started.
    bool reverted = !(wow64 && switches.revert && !switches.revert(redirection));
    if (process.hThread)
        win::CloseHandle(process.hThread);
    if (created && reverted)
        return process.hProcess;
    if (process.hProcess)
        win::CloseHandle(process.hProcess);
    return nullptr;
}

} // namespace

int RunHidden(const std::string& commandLine, win::HANDLE output) {
    win::HANDLE process = StartHidden(commandLine, output);
    if (!process)
        return 0;
    // The wait result is ignored: 1 only means the process was created.
    win::WaitForSingleObject(process, kToolWaitMs);
    win::CloseHandle(process);
    return 1;
}

ToolEnd RunHiddenToEnd(const std::string& commandLine, win::DWORD waitMs) {
    ToolEnd end;
    win::HANDLE process = StartHidden(commandLine, nullptr);
    if (!process)
        return end;
    // A failed exit-code read is reported as StillRunning, the same as a wait that timed out.
    if (win::WaitForSingleObject(process, waitMs) == win::WAIT_OBJECT_0 &&
        win::GetExitCodeProcess(process, &end.exitCode))
        end.outcome = ToolEnd::Ended;
    else
        end.outcome = ToolEnd::StillRunning;
    win::CloseHandle(process);
    return end;
}

std::string RunAndCapture(const std::string& commandLine) {
    win::SECURITY_ATTRIBUTES inheritable;
    inheritable.inheritHandle = true;
    win::HANDLE read = nullptr, write = nullptr;
    if (!win::CreatePipe(&read, &write, &inheritable, 0))
        return "";
    // Only the write end of the pipe is passed on to the child.
    win::SetHandleInformation(read, win::HANDLE_FLAG_INHERIT, 0);
    RunHidden(commandLine, write);
    // Ours closed, the pipe breaks once the tool has closed its copy.
    win::CloseHandle(write);
    std::string text;
    char block[kReadBlock];
    win::DWORD n = 0;
    // Reads until ReadFile fails, as on a broken pipe, or returns no bytes; all output is
    // appended, with no limit.
    while (win::ReadFile(read, block, sizeof block, &n, nullptr) && n > 0)
        text.append(block, n);
    win::CloseHandle(read);
    return text;
}
