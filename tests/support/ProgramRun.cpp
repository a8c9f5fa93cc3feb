/*
 * Starts programs as child processes through the win layer and collects their exit code, standard
 * output and standard error. The constructor builds the child's environment block and two pipes,
 * then starts the child. ReadSome polls both pipes without blocking; WaitForError and Finish call
 * it in loops against a deadline, and Finish then waits for the child or kills it. A killed child
 * reports 128 + SIGKILL. SendToRunningCopy writes a command into a named shared-memory block and
 * sets a named event, and EndRunningCopy repeats that until it succeeds before finishing the run.
 */
#include "support/ProgramRun.h"

#include "win/command_line.h"
#include "win/named_objects.h"
#include "win/paths.h"
#include "win/process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

extern char** environ;

namespace qzutest {

namespace {

constexpr int kPollMilliseconds = 2;
// Uses the shell convention for a process killed by signal 9, which gives 137.
constexpr unsigned kKilledExitCode = 128 + SIGKILL;

// The test's environment with `extra` replacing variables of the same name, as a Windows
// environment block.
std::string ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> strings;
    for (char** e = environ; *e; ++e)
        strings.emplace_back(*e);
    for (const auto& variable : extra) {
        // Without an "=", find returns npos and the whole string is taken as the name.
        std::string name = variable.substr(0, variable.find('='));
        // Removes every entry that starts with "name=", so the new value appears only once, at the
        // end.
        std::erase_if(strings, [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; });
        strings.push_back(variable);
    }
    std::string block;
    for (const auto& s : strings)
        block += s + '\0';
    // Each entry ends in a NUL and one more NUL ends the block: {"A=1"} alone gives "A=1\0\0".
    return block + '\0';
}

std::string AbsoluteHostPath(const std::string& path) {
    return path.empty() || path[0] == '/' ? path
                                          : std::filesystem::current_path().string() + "/" + path;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped to 0 once the deadline has passed, so callers can treat 0 as "time is up".
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

ProgramRun::ProgramRun(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    win::SECURITY_ATTRIBUTES inheritable;
    inheritable.inheritHandle = true;
    win::HANDLE writeEnds[2] = {nullptr, nullptr};
    bool piped = true;
    // The read ends are kept out of inheritance, so the child inherits only the write ends. If a
    // pipe fails, the loop stops, no child starts and Started returns false.
    for (int i = 0; i < 2 && piped; ++i) {
        piped = win::CreatePipe(&m_pipes[i], &writeEnds[i], &inheritable, 0) &&
                win::SetHandleInformation(m_pipes[i], win::HANDLE_FLAG_INHERIT, 0);
    }
    win::STARTUPINFOA startup;
    startup.dwFlags = win::STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnds[0];
    startup.hStdError = writeEnds[1];
    win::PROCESS_INFORMATION info;
    // An empty argv throws std::out_of_range from at().
    std::string program = win::FromHostPath(AbsoluteHostPath(argv.at(0)));
    std::string environment = ChildEnvironment(env);
    if (piped && win::CreateProcessA(program.c_str(), win::BuildCommandLine(argv), nullptr, nullptr,
                                     1, 0, environment.data(), nullptr, &startup, &info)) {
        m_process = info.hProcess;
        win::CloseHandle(info.hThread);
    }
    // The parent's copies of the write ends are closed, so once the child and its handles are
    // gone, the peek fails and ReadSome closes that read end.
    for (win::HANDLE end : writeEnds)
        if (end)
            win::CloseHandle(end);
}

ProgramRun::~ProgramRun() {
    if (m_process) {
        win::TerminateProcess(m_process, kKilledExitCode);
        win::WaitForSingleObject(m_process, win::INFINITE);
        win::CloseHandle(m_process);
    }
    for (win::HANDLE pipe : m_pipes)
        if (pipe)
            win::CloseHandle(pipe);
}

// Returns true as soon as one pass reads data from a pipe or closes a pipe, or once the deadline
// passes; with 0 ms it makes exactly one pass. It returns false only when both pipes were already
// closed on entry.
bool ProgramRun::ReadSome(int milliseconds) {
    if (!m_pipes[0] && !m_pipes[1])
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        bool changed = false;
        for (int i = 0; i < 2; ++i) {
            if (!m_pipes[i])
                continue;
            win::DWORD available = 0;
            bool open = win::PeekNamedPipe(m_pipes[i], nullptr, 0, nullptr, &available, nullptr);
            if (open && available == 0)
                continue;
            char buf[8192];
            win::DWORD n = 0;
            // Never asks for more than the peek reported, capped at the 8 KiB buffer, so ReadFile
            // does not block.
            if (open && win::ReadFile(m_pipes[i], buf, std::min<win::DWORD>(available, sizeof buf),
                                      &n, nullptr)) {
                (i == 0 ? m_result.out : m_result.err).append(buf, n);
            } else {
                win::CloseHandle(m_pipes[i]);
                m_pipes[i] = nullptr;
            }
            changed = true;
        }
        if (changed || MillisecondsUntil(deadline) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
    }
}

bool ProgramRun::WaitForError(const std::string& text, int timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Text that is already in the buffer returns true without reading.
    while (m_result.err.find(text) == std::string::npos) {
        int left = MillisecondsUntil(deadline);
        if (left == 0 || !ReadSome(left))
            return false;
    }
    return true;
}

ProcessResult ProgramRun::Finish(int timeoutSeconds) {
    // A child that never started gives exitCode -1 and no output.
    if (!m_process)
        return m_result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Reads until both pipes close or the deadline passes; the wait below only gets the time that
    // is left, possibly 0 ms.
    while (MillisecondsUntil(deadline) > 0 && ReadSome(MillisecondsUntil(deadline))) {
    }
    if (win::WaitForSingleObject(m_process, static_cast<win::DWORD>(MillisecondsUntil(deadline))) !=
        win::WAIT_OBJECT_0) {
        win::TerminateProcess(m_process, kKilledExitCode);
        win::WaitForSingleObject(m_process, win::INFINITE);
    }
    win::DWORD code = 0;
    win::GetExitCodeProcess(m_process, &code);
    m_result.exitCode = static_cast<int>(code);
    win::CloseHandle(m_process);
    m_process = nullptr;
    return m_result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeoutSeconds) {
    // The temporary is destroyed after Finish has closed the process, so its destructor only
    // closes the pipes.
    return ProgramRun(argv, env).Finish(timeoutSeconds);
}

bool SendToRunningCopy(uint32_t command) {
    win::HANDLE block = win::OpenFileMappingA(win::FILE_MAP_WRITE, 0, "QelvariZODUrizavuSharedMem");
    if (!block)
        return false;
    auto* view =
        static_cast<unsigned char*>(win::MapViewOfFile(block, win::FILE_MAP_WRITE, 0, 0, 0));
    win::HANDLE ready = win::OpenEventA(win::EVENT_MODIFY_STATE, 0, "QelvariZODUrizavuReady");
    bool sent = view && ready;
    if (sent) {
        // Stores the command little-endian in the first four bytes: 7 becomes 07 00 00 00.
        for (int i = 0; i < 4; ++i)
            view[i] = static_cast<unsigned char>(command >> (8 * i));
        sent = win::SetEvent(ready) != 0;
    }
    if (ready)
        win::CloseHandle(ready);
    if (view)
        win::UnmapViewOfFile(view);
    win::CloseHandle(block);
    return sent;
}

ProcessResult EndRunningCopy(ProgramRun& run, int timeoutSeconds) {
    // The block exists once the guard runs; a child that ended before leaves nothing to end.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Sends 0 and retries about every 20 ms while reading output. It stops once sending succeeds,
    // the deadline passes or both pipes are closed; Finish then collects the output either way.
    while (!SendToRunningCopy(0) && MillisecondsUntil(deadline) > 0 && run.ReadSome(20)) {
    }
    return run.Finish(timeoutSeconds);
}

ProcessResult EndOnceWindowIsUp(ProgramRun& run, int timeoutSeconds) {
    // The result is ignored: the end is requested even if the trace line never appears.
    run.WaitForError("HTMLDriver--Show end", timeoutSeconds);
    return EndRunningCopy(run, timeoutSeconds);
}

} // namespace qzutest
