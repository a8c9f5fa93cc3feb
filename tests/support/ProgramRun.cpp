#include "support/ProgramRun.h"

#include "win/named_objects.h"

#include <chrono>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qzutest {

namespace {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> strings;
    for (char** e = environ; *e; ++e)
        strings.emplace_back(*e);
    for (const auto& variable : extra) {
        std::string name = variable.substr(0, variable.find('='));
        std::erase_if(strings, [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; });
        strings.push_back(variable);
    }
    return strings;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

ProgramRun::ProgramRun(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0)
        return;
    if (::pipe(errPipe) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<std::string> envStrings = ChildEnvironment(env);
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int rc = ::posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    m_fds[0] = outPipe[0];
    m_fds[1] = errPipe[0];
    if (rc != 0)
        m_pid = -1;
}

ProgramRun::~ProgramRun() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

bool ProgramRun::ReadSome(int milliseconds) {
    pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};
    if (m_fds[0] < 0 && m_fds[1] < 0)
        return false;
    if (::poll(fds, 2, milliseconds) <= 0)
        return true;
    char buf[8192];
    for (int i = 0; i < 2; ++i) {
        if (m_fds[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
            continue;
        ssize_t n = ::read(m_fds[i], buf, sizeof buf);
        if (n <= 0) {
            ::close(m_fds[i]);
            m_fds[i] = -1;
        } else {
            (i == 0 ? m_result.out : m_result.err).append(buf, static_cast<size_t>(n));
        }
    }
    return true;
}

bool ProgramRun::WaitForError(const std::string& text, int timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (m_result.err.find(text) == std::string::npos) {
        int left = MillisecondsUntil(deadline);
        if (left == 0 || !ReadSome(left))
            return false;
    }
    return true;
}

ProcessResult ProgramRun::Finish(int timeoutSeconds) {
    if (m_pid <= 0)
        return m_result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        int left = MillisecondsUntil(deadline);
        if (left == 0) {
            ::kill(m_pid, SIGKILL);
            break;
        }
        if (!ReadSome(left))
            break;
    }
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeoutSeconds) {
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
    while (!SendToRunningCopy(0) && MillisecondsUntil(deadline) > 0 && run.ReadSome(20)) {
    }
    return run.Finish(timeoutSeconds);
}

ProcessResult EndOnceWindowIsUp(ProgramRun& run, int timeoutSeconds) {
    run.WaitForError("HTMLDriver--Show end", timeoutSeconds);
    return EndRunningCopy(run, timeoutSeconds);
}

} // namespace qzutest
