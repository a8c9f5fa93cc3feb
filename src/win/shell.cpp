/*
 * ShellExecuteA allows exactly two requests and refuses the rest. A web address is passed to
 * xdg-open, found on PATH and spawned through GLib without a shell. A ".bat" file runs through
 * cmd.exe by way of CreateProcessA. Neither path waits for the program it starts. Every call,
 * refused or not, goes to the machine's event log. With QZU_HEADLESS=1 the browser step reports
 * success without spawning anything.
 */
#include "win/shell.h"

#include "win/command_line.h"
#include "win/debug.h"
#include "win/files.h"
#include "win/machine/machine.h"
#include "win/process.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <strings.h>

namespace win {
namespace {

// Any result above 32 means success; this is the one value returned for it.
constexpr intptr_t kStarted = 42;

bool Headless() {
    // Only the exact text "1" turns headless mode on; "true" or "0" leave it off.
    const char* h = std::getenv("QZU_HEADLESS");
    return h && std::strcmp(h, "1") == 0;
}

intptr_t Launch(const std::string& address) {
    if (Headless())
        return kStarted;
    gchar* opener = g_find_program_in_path("xdg-open");
    if (!opener)
        return SE_ERR_FNF;
    // An argument vector, no shell: the address is one argument whatever it contains.
    gchar* argv[] = {opener, const_cast<gchar*>(address.c_str()), nullptr};
    // The spawn does not wait, and its output goes to /dev/null. Success means xdg-open was
    // started, not that a browser opened the address.
    bool started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                                 nullptr, nullptr, nullptr);
    g_free(opener);
    return started ? kStarted : SE_ERR_FNF;
}

bool IsBatchFile(const std::string& file) {
    // Case-insensitive, so "RUN.BAT" matches. The size test rejects a bare ".bat" with no name
    // before it.
    return file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".bat") == 0;
}

// The interpreter gets the parameters as one argument, so it splits them as it would the rest
// of its own command line (quotes kept in %1..%9).
intptr_t RunBatch(const std::string& file, const std::string& parameters,
                  const std::string& directory, int show) {
    // Checked before starting cmd.exe, so a missing file or a folder gives SE_ERR_FNF rather than
    // an error from the interpreter.
    DWORD attributes = GetFileAttributesA(file);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return SE_ERR_FNF;
    STARTUPINFOA startup;
    // No standard handles are set, so a shown child shares the caller's output, while SW_HIDE
    // leaves it without.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION info;
    if (!CreateProcessA(nullptr, BuildCommandLine({"cmd.exe", "/c", file, parameters}), nullptr,
                        nullptr, FALSE, 0, nullptr, directory.empty() ? nullptr : directory.c_str(),
                        &startup, &info))
        return GetLastError() == ERROR_FILE_NOT_FOUND ? SE_ERR_FNF : SE_ERR_NOASSOC;
    // Both handles are closed at once: the batch file runs on without being waited for.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return kStarted;
}

} // namespace

bool IsWebAddress(const std::string& address) {
    size_t hostStart = 0;
    if (strncasecmp(address.c_str(), "http://", 7) == 0)
        hostStart = 7;
    else if (strncasecmp(address.c_str(), "https://", 8) == 0)
        hostStart = 8;
    else
        return false;
    if (address.size() == hostStart || std::strchr("/?#", address[hostStart]))
        return false;
    // The cast to unsigned char keeps bytes above 0x7F allowed. Any space, control byte or DEL
    // anywhere refuses the address.
    return std::none_of(address.begin(), address.end(),
                        [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

intptr_t ShellExecuteA(HWND, const char* verb, const std::string& file,
                       const std::string& parameters, const std::string& directory, int show) {
    bool open = !verb || std::strcmp(verb, "open") == 0;
    intptr_t result = SE_ERR_NOASSOC;
    // A web address given with parameters falls through to the batch test and is refused.
    if (open && parameters.empty() && IsWebAddress(file))
        result = Launch(file);
    else if (open && IsBatchFile(file))
        result = RunBatch(file, parameters, directory, show);
    else
        OutputDebugStringA(
            ("win: ShellExecuteA refused: " + std::string(verb ? verb : "") + " " + file + "\n")
                .c_str());
    machine::LogEvent("shellexecute",
                      {{"verb", verb ? verb : ""},
                       {"file", file},
                       {"parameters", parameters},
                       {"show", show},
                       {"result", result},
                       {"started", result > 32 && (IsBatchFile(file) || !Headless())}});
    return result;
}

} // namespace win
