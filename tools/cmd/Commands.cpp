/*
 * Carries out one parsed batch command on the host. Run handles rem, echo and pause inline and
 * passes attrib, del/erase and rmdir/rd to their functions, which act on host paths from HostPath.
 * Any other first word is looked up as a program and spawned. Run opens the redirection target
 * through Output before choosing a command, so a target that cannot be opened fails the command
 * before anything runs. The value each command returns becomes the ERRORLEVEL, except kKeepLevel.
 */
#include "Commands.h"

#include "win/command_line.h"
#include "win/machine/host_path.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cmd {
namespace {

namespace fs = std::filesystem;

// Exit code of a command that leaves the ERRORLEVEL as it was.
constexpr int kKeepLevel = -1;
// Returned when the first word is neither built in nor found as a program; main returns the same
// number for a missing batch file.
constexpr int kNotRecognized = 9009;

bool Is(const std::string& word, const char* name) {
    return ::strcasecmp(word.c_str(), name) == 0;
}

// Drops every double quote wherever it stands, not only the outer ones.
std::string Unquoted(const std::string& word) {
    std::string out;
    for (char c : word)
        if (c != '"')
            out += c;
    return out;
}

// Where a command's text goes: the redirection's file, else standard output.
class Output {
  public:
    // The file is opened in binary mode so the CR LF written by Line stays as written. "wb"
    // empties an existing file, while "ab" adds to it.
    explicit Output(const Command& c) {
        if (!c.redirect.empty())
            m_file = std::fopen(c.redirect.c_str(), c.append ? "ab" : "wb");
    }
    ~Output() {
        if (m_file)
            std::fclose(m_file);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // True only when a redirection was asked for and its file could not be opened.
    bool Failed(const Command& c) const { return !c.redirect.empty() && !m_file; }
    void Line(const std::string& text) {
        std::fprintf(m_file ? m_file : stdout, "%s\r\n", text.c_str());
    }

  private:
    std::FILE* m_file = nullptr;
};

struct Switches {
    std::vector<std::string> paths;
    std::string flags;                   // upper-case letters of the /X switches
    std::vector<std::string> attributes; // "+R", "-H", ...
};

// Skips words[0], the command name. Example: for attrib +r /s "x y", flags becomes S, attributes
// gets +R, and paths gets x y without quotes. Any other word that is not a two-character switch or
// attribute counts as a path.
Switches Read(const std::vector<std::string>& words) {
    Switches s;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() == 2 && w[0] == '/')
            s.flags += static_cast<char>(std::toupper(static_cast<unsigned char>(w[1])));
        else if (w.size() == 2 && (w[0] == '+' || w[0] == '-'))
            s.attributes.push_back(
                {w[0], static_cast<char>(std::toupper(static_cast<unsigned char>(w[1])))});
        else
            s.paths.push_back(Unquoted(w));
    }
    return s;
}

bool Has(const Switches& s, char flag) {
    return s.flags.find(flag) != std::string::npos;
}

// Only the read-only attribute means something on the host: its write permission.
void SetReadOnly(const fs::path& path, bool readOnly) {
    // The error is kept in ec and not reported, so a file whose permission cannot change stays as
    // it was without a message.
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add, ec);
}

int Attrib(const win::machine::Machine& m, const Command& c, Output& out) {
    Switches s = Read(c.words);
    int code = 0;
    for (const std::string& p : s.paths) {
        fs::path host = HostPath(m, p);
        std::error_code ec;
        // symlink_status makes a link count as found even when what it points to is missing.
        if (host.empty() || !fs::exists(fs::symlink_status(host, ec))) {
            out.Line("File not found - " + p);
            code = 1;
            continue;
        }
        std::vector<fs::path> targets{host};
        // With /S on a folder every file below it is added, and with /D the folders too. The named
        // path itself is always a target.
        if (Has(s, 'S') && fs::is_directory(host, ec))
            for (const auto& entry : fs::recursive_directory_iterator(host, ec))
                if (Has(s, 'D') || !entry.is_directory())
                    targets.push_back(entry.path());
        for (const std::string& a : s.attributes)
            if (a[1] == 'R')
                for (const fs::path& t : targets)
                    SetReadOnly(t, a[0] == '+');
    }
    return code;
}

bool Writable(const fs::path& path) {
    struct stat st {};
    // lstat looks at a link itself, not its target; writable here means the owner-write bit is
    // set.
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

int Del(const win::machine::Machine& m, const Command& c, Output& out) {
    Switches s = Read(c.words);
    int code = 0;
    // Each path is tried even after one fails. The code returned is that of the last failure: 1
    // for not found and 5 for access denied.
    for (const std::string& p : s.paths) {
        fs::path host = HostPath(m, p);
        std::error_code ec;
        if (host.empty() || !fs::is_regular_file(host, ec)) {
            out.Line("Could Not Find " + p);
            code = 1;
        } else if (!Has(s, 'F') && !Writable(host)) {
            out.Line(p);
            out.Line("Access is denied.");
            code = 5;
        } else if (!fs::remove(host, ec)) {
            out.Line("Access is denied.");
            code = 5;
        }
    }
    return code;
}

int Rmdir(const win::machine::Machine& m, const Command& c, Output& out) {
    Switches s = Read(c.words);
    if (s.paths.empty()) {
        out.Line("The syntax of the command is incorrect.");
        return 1;
    }
    // Unlike Del, the first failing path ends the command, and later paths are not touched.
    for (const std::string& p : s.paths) {
        fs::path host = HostPath(m, p);
        std::error_code ec;
        if (host.empty() || !fs::is_directory(fs::symlink_status(host, ec))) {
            out.Line("The system cannot find the file specified.");
            return 2;
        }
        // Without /S only an empty folder is removed. With /S the whole tree is checked first, so
        // nothing is deleted when any read-only file is found.
        if (!Has(s, 'S')) {
            if (!fs::is_empty(host, ec)) {
                out.Line("The directory is not empty.");
                return 145;
            }
        } else {
            // Read-only files stay, as on Windows: that is what attrib -R before it is for.
            for (const auto& entry : fs::recursive_directory_iterator(host, ec))
                if (!entry.is_symlink() && !entry.is_directory() && !Writable(entry.path())) {
                    out.Line(entry.path().filename().string() + " - Access is denied.");
                    return 5;
                }
        }
        fs::remove_all(host, ec);
        if (ec) {
            out.Line("Access is denied.");
            return 5;
        }
    }
    return 0;
}

std::string WithExe(std::string name) {
    // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0, so the dot
    // search covers the whole name. Example: tool becomes tool.exe, while setup.cmd is kept.
    size_t base = name.find_last_of("\\/:") + 1;
    if (name.find('.', base) == std::string::npos)
        name += ".exe";
    return name;
}

bool IsProgram(const std::string& host) {
    struct stat st {};
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string OwnFolder() {
    char path[4096];
    // Reads the Linux /proc link to this process's executable. When that fails, n is not positive,
    // self is empty, find_last_of gives npos, and the result is empty.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.find_last_of('/') + 1);
}

// A name alone is looked for in the machine's System32 folder, then among the stand-ins
// beside this one, then in the current folder.
std::string FindProgram(const win::machine::Machine& m, const std::string& word) {
    std::string name = WithExe(Unquoted(word));
    // A name with a separator or drive colon is used as a path and is not searched for.
    if (name.find_first_of("\\/:") != std::string::npos)
        return HostPath(m, name);
    std::string lower = name;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (std::string candidate :
         {HostPath(m, m.profile.windows.windowsDirectory + "\\System32\\" + name),
          OwnFolder() + lower, HostPath(m, name)})
        if (IsProgram(candidate))
            return candidate;
    return "";
}

int External(const win::machine::Machine& m, const Command& c, Output& out) {
    std::string program = FindProgram(m, c.words[0]);
    if (program.empty()) {
        out.Line("'" + Unquoted(c.words[0]) +
                 "' is not recognized as an internal or external command,");
        out.Line("operable program or batch file.");
        return kNotRecognized;
    }
    // The program splits its own command line, by the Windows rules.
    std::vector<std::string> arguments = win::SplitCommandLine(c.text);
    // The split text still begins with the program word, so it becomes argv[0]. The pointers stay
    // valid only while arguments is unchanged.
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptor 1 is reopened on the redirection target, appending for >> and
    // truncating for >.
    if (!c.redirect.empty())
        posix_spawn_file_actions_addopen(&actions, 1, c.redirect.c_str(),
                                         O_WRONLY | O_CREAT | (c.append ? O_APPEND : O_TRUNC),
                                         0644);
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        out.Line("Access is denied.");
        return 5;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 gives 137, that is 128 plus the signal number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : text) {
        // Example: a "b c"  d gives a, "b c" and d. Runs of blanks produce no empty words, and
        // quotes stay inside the word.
        if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        word += c;
        any = true;
    }
    if (any)
        words.push_back(word);
    return words;
}

std::string HostPath(const win::machine::Machine& m, const std::string& winPath) {
    // A path counts as absolute when it has a drive colon in second place, or a leading backslash
    // or slash.
    bool absolute = (winPath.size() >= 2 && winPath[1] == ':') ||
                    (!winPath.empty() && (winPath[0] == '\\' || winPath[0] == '/'));
    if (absolute)
        return win::machine::HostPathOf(m, winPath, win::machine::LastLink::Keep);
    std::string relative = winPath;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    // Example: out\log.txt with a current folder of /work gives /work/out/log.txt.
    return (fs::current_path() / relative).string();
}

int Run(const win::machine::Machine& m, const Command& c) {
    if (c.words.empty())
        return kKeepLevel;
    Output out(c);
    if (out.Failed(c)) {
        std::fprintf(stdout, "Access is denied.\r\n");
        return 1;
    }
    const std::string& name = c.words[0];
    if (Is(name, "rem"))
        return kKeepLevel;
    if (Is(name, "echo")) {
        // Drops the five characters "echo " and prints the rest as written; a bare echo prints
        // ECHO is on.
        out.Line(c.text.size() > 5 ? c.text.substr(5) : "ECHO is on.");
        return kKeepLevel;
    }
    if (Is(name, "pause")) {
        out.Line("Press any key to continue . . . ");
        std::fflush(stdout);
        std::getchar();
        return kKeepLevel;
    }
    if (Is(name, "attrib"))
        return Attrib(m, c, out);
    if (Is(name, "del") || Is(name, "erase"))
        return Del(m, c, out);
    if (Is(name, "rmdir") || Is(name, "rd"))
        return Rmdir(m, c, out);
    return External(m, c, out);
}

} // namespace cmd
