#include "support/TestMachine.h"

#include "win/machine/host_file.h"
#include "win/machine/machine.h"
#include "win/paths.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
namespace fs = std::filesystem;

namespace qzutest {

nlohmann::json BaseProfile() {
    return nlohmann::json::parse(R"json({
      "name": "test",
      "windows": { "major": 6, "minor": 1, "build": 7601, "product_type": 1,
                   "architecture": "x64", "wow64": true, "windows_directory": "C:\\Windows" },
      "user": { "name": "tester", "administrator": true },
      "environment": { "TEMP": "C:\\Temp", "SystemDrive": "C:" },
      "registry": {
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer": { "svcVersion": "11.0.9600.1", "Version": "9.11.9600.1" },
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce": {}
      },
      "disks": [
        { "number": 0, "style": "gpt", "sectors": 500118192, "partitions": [
          { "kind": "efi", "filesystem": "FAT32", "sectors": 204800, "folder": "volumes/esp" },
          { "kind": "basic", "filesystem": "NTFS", "sectors": 499000000, "letter": "C", "folder": "volumes/C" }
        ]}
      ]
    })json");
}

TempFolder::TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "qzu-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    path = made;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& entry :
         fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

TestMachine::TestMachine(const nlohmann::json& profile) {
    std::string tmpl = (fs::temp_directory_path() / "qzu-machine-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    folder = made;
    if (const char* old = std::getenv(win::machine::kMachineVariable)) {
        m_hadVariable = true;
        m_oldVariable = old;
    }
    std::string err = win::machine::Create(folder, profile.dump(2));
    if (!err.empty())
        throw std::runtime_error("test machine: " + err);
    ::setenv(win::machine::kMachineVariable, folder.c_str(), 1);
    err = win::machine::Open();
    if (!err.empty())
        throw std::runtime_error("test machine: " + err);
}

TestMachine::~TestMachine() {
    if (m_hadVariable)
        ::setenv(win::machine::kMachineVariable, m_oldVariable.c_str(), 1);
    else
        ::unsetenv(win::machine::kMachineVariable);
    std::error_code ec;
    for (auto& entry : fs::recursive_directory_iterator(
             folder, fs::directory_options::skip_permission_denied, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder, ec);
}

std::string TestMachine::Host(const std::string& winPath) const {
    return win::ToHostPath(winPath);
}

std::vector<nlohmann::json> TestMachine::Events() const {
    return win::machine::ReadEvents(folder);
}

std::vector<std::string> TestMachine::MessageBoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& e : Events())
        if (e.value("kind", "") == "messagebox")
            texts.push_back(e.value("text", ""));
    return texts;
}

void WriteHostFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string ReadHostFile(const std::string& path) {
    return win::machine::ReadHostFile(path).value_or("");
}

bool HostExists(const std::string& path) {
    return fs::exists(path);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeoutSeconds) {
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    for (const auto& extra : env) {
        std::string name = extra.substr(0, extra.find('='));
        std::erase_if(envStrings,
                      [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; });
        envStrings.push_back(extra);
    }
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[8192];
    while (open > 0) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, left) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace qzutest
