#include "win/process.h"

#include "win/command_line.h"
#include "win/machine/machine.h"
#include "win/modules.h"
#include "win/paths.h"
#include "win/pipe_end.h"
#include "win/window.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace win {
namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// A child process. Its reaper thread is the only caller of waitid/waitpid for it; the pid is
// signalled only under m_mutex while m_ended is false, and the reaper reaps it only after
// setting m_ended under m_mutex, so a signal never reaches a reused pid.
class ProcessObject : public KernelObject {
  public:
    explicit ProcessObject(pid_t pid) : m_pid(pid) {}

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(m_mutex);
        return WaitUntilSignalled(m_changed, lock, milliseconds, [this] { return m_ended; });
    }

    DWORD ExitCode() {
        std::lock_guard lock(m_mutex);
        return m_ended ? m_exitCode : STILL_ACTIVE;
    }

    void Terminate(DWORD code) {
        std::lock_guard lock(m_mutex);
        if (m_ended || m_terminatedWith)
            return;
        m_terminatedWith = code;
        ::kill(m_pid, SIGKILL);
    }

    /// Waits for the end, records the code, then lets the pid go. Reaper thread.
    void Reap() {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_terminatedWith)
                m_exitCode = *m_terminatedWith;
            else if (info.si_code == CLD_EXITED)
                m_exitCode = static_cast<DWORD>(info.si_status);
            else
                m_exitCode = 128 + static_cast<DWORD>(info.si_status);
            m_ended = true;
        }
        ::waitpid(m_pid, nullptr, 0);
        m_changed.notify_all();
    }

  private:
    const pid_t m_pid;
    std::mutex m_mutex; ///< guards the fields below
    std::condition_variable m_changed;
    bool m_ended = false;
    DWORD m_exitCode = STILL_ACTIVE;
    std::optional<DWORD> m_terminatedWith;
};

DWORD ErrorOfSpawn(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    default:
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool IsRegularFile(const std::string& host) {
    struct stat st {};
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& winPath) {
    size_t slash = winPath.find_last_of('\\');
    return slash == std::string::npos ? "" : winPath.substr(0, slash + 1);
}

std::string ProgramFolder() {
    std::string program;
    GetModuleFileNameA(nullptr, program, 32768);
    return FolderOf(program);
}

std::string System32Folder() {
    return machine::Current()->profile.windows.windowsDirectory + "\\System32\\";
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A program of the machine's System32 folder; a tool the machine does not hold as a file there
// is one of the stand-ins built beside the program, in its "system32" folder. Empty when none.
std::string System32Program(const std::string& file) {
    std::string host = ToHostPath(System32Folder() + file);
    if (IsRegularFile(host))
        return host;
    std::string standIn = ToHostPath(ProgramFolder()) + "system32/" + Lower(file);
    return IsRegularFile(standIn) ? standIn : "";
}

// Host path of the program a command line names; empty when there is none.
std::string FindProgram(std::string name) {
    size_t base = name.find_last_of("\\/:") + 1;
    if (name.find('.', base) == std::string::npos)
        name += ".exe";
    std::string file = name.substr(base);
    if (base == 0) {
        if (std::string host = System32Program(file); !host.empty())
            return host;
        std::string host = ToHostPath(ProgramFolder() + file);
        return IsRegularFile(host) ? host : "";
    }
    if (Lower(name.substr(0, base)) == Lower(System32Folder()))
        return System32Program(file);
    return ToHostPath(name);
}

// The descriptor a child gets for one standard stream: a pipe's, or -1 for nothing.
bool StreamOfHandle(HANDLE handle, BOOL inheritHandles, int& fd) {
    fd = -1;
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return true;
    auto pipe = std::dynamic_pointer_cast<detail::PipeEnd>(ObjectOfHandle(handle));
    if (!pipe)
        return false;
    if (inheritHandles && pipe->inheritable)
        fd = pipe->fd;
    return true;
}

// File actions of the child's standard streams; the pipes stay open while they are in use.
class ChildStreams {
  public:
    ChildStreams() { posix_spawn_file_actions_init(&m_actions); }
    ~ChildStreams() { posix_spawn_file_actions_destroy(&m_actions); }
    ChildStreams(const ChildStreams&) = delete;
    ChildStreams& operator=(const ChildStreams&) = delete;

    /// `fd` becomes stream `target`; -1 gives it the null device.
    void Set(int target, int fd) {
        if (fd < 0)
            posix_spawn_file_actions_addopen(&m_actions, target, "/dev/null",
                                             target == 0 ? O_RDONLY : O_WRONLY, 0);
        else
            posix_spawn_file_actions_adddup2(&m_actions, fd, target);
    }

    /// The child starts in host folder `folder`.
    void ChangeDirectory(const std::string& folder) {
        posix_spawn_file_actions_addchdir_np(&m_actions, folder.c_str());
    }

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions;
};

bool SetStreams(const STARTUPINFOA& startup, BOOL inheritHandles, DWORD flags,
                ChildStreams& streams) {
    if (startup.dwFlags & STARTF_USESTDHANDLES) {
        const HANDLE handles[3] = {startup.hStdInput, startup.hStdOutput, startup.hStdError};
        for (int target = 0; target < 3; ++target) {
            int fd = -1;
            if (!StreamOfHandle(handles[target], inheritHandles, fd))
                return false;
            streams.Set(target, fd);
        }
        return true;
    }
    // A console program's own window: none when hidden, else the caller's streams.
    bool hidden = (flags & CREATE_NO_WINDOW) ||
                  ((startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE);
    streams.Set(0, -1);
    if (hidden) {
        streams.Set(1, -1);
        streams.Set(2, -1);
    }
    return true;
}

std::vector<char*> EnvironmentOf(const char* block) {
    std::vector<char*> envp;
    if (!block) {
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
    } else {
        for (const char* e = block; *e; e += std::char_traits<char>::length(e) + 1)
            envp.push_back(const_cast<char*>(e));
    }
    envp.push_back(nullptr);
    return envp;
}

// The child starts with default signal handling and nothing blocked, whatever the caller set.
class CleanSignals {
  public:
    CleanSignals() {
        posix_spawnattr_init(&m_attr);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&m_attr, &all);
        posix_spawnattr_setsigmask(&m_attr, &none);
        posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~CleanSignals() { posix_spawnattr_destroy(&m_attr); }
    CleanSignals(const CleanSignals&) = delete;
    CleanSignals& operator=(const CleanSignals&) = delete;
    const posix_spawnattr_t* Attributes() const { return &m_attr; }

  private:
    posix_spawnattr_t m_attr;
};

} // namespace

BOOL CreateProcessA(const char* applicationName, const std::string& commandLine,
                    const SECURITY_ATTRIBUTES*, const SECURITY_ATTRIBUTES*, BOOL inheritHandles,
                    DWORD flags, const char* environment, const char* currentDirectory,
                    const STARTUPINFOA* startup, PROCESS_INFORMATION* info) {
    if (!startup || !info)
        return Fail(ERROR_INVALID_PARAMETER);
    if (flags & ~CREATE_NO_WINDOW)
        return Fail(ERROR_NOT_SUPPORTED);
    std::string folder;
    if (currentDirectory) {
        folder = ToHostPath(currentDirectory);
        struct stat st {};
        if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Fail(ERROR_DIRECTORY);
    }
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    if (applicationName && arguments.empty())
        arguments.emplace_back(applicationName);
    if (arguments.empty())
        return Fail(ERROR_INVALID_PARAMETER);
    std::string program = applicationName ? ToHostPath(applicationName) : FindProgram(arguments[0]);
    if (program.empty())
        return Fail(ERROR_FILE_NOT_FOUND);

    ChildStreams streams;
    if (!SetStreams(*startup, inheritHandles, flags, streams))
        return Fail(ERROR_INVALID_HANDLE);
    if (!folder.empty())
        streams.ChangeDirectory(folder);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp = EnvironmentOf(environment);
    CleanSignals signals;
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, program.c_str(), streams.Actions(), signals.Attributes(),
                              argv.data(), envp.data());
    if (error != 0)
        return Fail(ErrorOfSpawn(error));

    auto process = std::make_shared<ProcessObject>(pid);
    try {
        std::thread([process] { process->Reap(); }).detach();
    } catch (const std::system_error&) {
        // Without its reaper nobody could tell its end: the child must not run unobserved.
        process->Terminate(1);
        ::waitpid(pid, nullptr, 0);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    info->hProcess = NewHandle(process);
    info->hThread = NewHandle(process);
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    auto object = ObjectOf<ProcessObject>(process);
    if (!object || !exitCode)
        return 0;
    *exitCode = object->ExitCode();
    return 1;
}

BOOL TerminateProcess(HANDLE process, unsigned exitCode) {
    auto object = ObjectOf<ProcessObject>(process);
    if (!object)
        return 0;
    object->Terminate(exitCode);
    return 1;
}

} // namespace win
