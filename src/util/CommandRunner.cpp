/*
 * Runs a command line through a batch file written to the temporary folder and learns its outcome
 * from a marker file that the batch file writes. One mutex makes runs follow one another, because
 * the batch file and the markers have fixed names. The caller either waits, polling for a marker,
 * or returns as soon as the shell has started the file. forceRemoveDirectory builds on it with two
 * runs in a row.
 */
#include "util/CommandRunner.h"

#include "util/DebugTrace.h"
#include "win/environment.h"
#include "win/files.h"
#include "win/shell.h"
#include "win/system.h"
#include "win/window.h"

#include <mutex>

namespace {

// Interval between marker polls, and the pause after the start; a second of timeout gives 20
// polls.
constexpr win::DWORD kPollMs = 50;

// The batch file clears and deletes old markers, then runs its nine parameters as the command. It
// writes ~done.err when ERRORLEVEL is 1 or more, else ~done.ok.
constexpr char kBatchText[] = "attrib -h -r -s ~done.ok\n"
                              "attrib -h -r -s ~done.err\n"
                              "del /F ~done.ok\n"
                              "del /F ~done.err\n"
                              "%1 %2 %3 %4 %5 %6 %7 %8 %9\n"
                              "if ERRORLEVEL 1 goto error\n"
                              "\n"
                              ":done\n"
                              "echo done>~done.ok\n"
                              "goto end\n"
                              "\n"
                              ":error\n"
                              "echo error>~done.err\n"
                              "goto end\n"
                              "\n"
                              ":end\n";

// The batch file and its markers have fixed names, so one run's clean-up would delete another's
// markers. Scope: a whole run, from deleting the old markers to the last poll.
std::mutex g_runLock;

// A marker counts as present once it can be opened for reading.
bool CanOpen(const std::string& path) {
    win::FILE* f = win::fopen(path, "r");
    if (!f)
        return false;
    win::fclose(f);
    return true;
}

bool WriteBatchFile(const std::string& path, bool visible) {
    win::FILE* f = win::fopen(path, "w");
    if (!f)
        return false;
    // With `visible`, "pause" comes after :end, so the marker is already written while the window
    // waits for a key.
    bool written = win::fputs(kBatchText, f) >= 0 && (!visible || win::fputs("pause\n", f) >= 0);
    return win::fclose(f) == 0 && written;
}

} // namespace

int RunBatchCommand(const std::string& command, bool wait, int timeoutSeconds, bool visible) {
    // Cutting a command could run another one than was asked for.
    if (command.size() > MAX_BATCH_COMMAND) {
        DebugTrace("---> command refused, %zu characters is over %zu: '%.64s...'\n", command.size(),
                   MAX_BATCH_COMMAND, command.c_str());
        return 0;
    }
    std::lock_guard lock(g_runLock);
    const std::string temp = win::GetEnv("temp");
    const std::string batch = temp + "/~tmpcmd.bat";
    const std::string ok = temp + "/~done.ok";
    const std::string err = temp + "/~done.err";
    // Deleted before the run, so a marker left by an earlier run is never read as this run's
    // outcome.
    win::DeleteFileA(ok);
    win::DeleteFileA(err);
    if (!WriteBatchFile(batch, visible)) {
        DebugTrace("---> cannot write the batch file '%s' (%u)\n", batch.c_str(),
                   win::GetLastError());
        win::DeleteFileA(batch);
        return 0;
    }
    // The command becomes the batch file's parameters; ShellExecuteA reports success with a value
    // above 32.
    intptr_t started = win::ShellExecuteA(nullptr, "open", batch, " " + command, temp,
                                          visible ? win::SW_SHOW : win::SW_HIDE);
    win::Sleep(kPollMs);
    if (started <= 32) {
        DebugTrace("shellexec failed (%d)\n", static_cast<int>(started));
        win::DeleteFileA(batch);
        return 0;
    }
    if (!wait) {
        DebugTrace("---> command run exit without waiting: '%s'\n", command.c_str());
        return 1;
    }
    // For example, 15 seconds gives 15 * (1000 / 50) = 300 polls; zero or negative seconds give no
    // poll and the timeout result.
    const int polls = static_cast<int>(timeoutSeconds * (1000.0 / kPollMs));
    for (int poll = 1; poll <= polls; ++poll) {
        win::Sleep(kPollMs);
        DebugTrace("---> waiting %d for '%s'\n", poll, command.c_str());
        // The error marker is checked first, so a run that left both markers counts as failed.
        if (CanOpen(err)) {
            win::DeleteFileA(err);
            win::DeleteFileA(batch);
            DebugTrace("---> command Error: '%s'\n", command.c_str());
            return 0;
        }
        if (CanOpen(ok)) {
            win::DeleteFileA(ok);
            win::DeleteFileA(batch);
            DebugTrace("---> command OK: '%s'\n", command.c_str());
            return 1;
        }
    }
    DebugTrace("---> command Timeout: '%s'\n", command.c_str());
    return 0;
}

int forceRemoveDirectory(const std::string& folder, bool visible) {
    DebugTrace("forceRemoveDirectory ('%s')", folder.c_str());
    // Quoted, so a folder with blanks stays one word of the batch file's parameters.
    const std::string quoted = "\"" + folder + "\"";
    // The attrib result is ignored; only the rmdir run decides the return value.
    RunBatchCommand("attrib -S -R -H /S /D " + quoted, true, 15, visible);
    return RunBatchCommand("rmdir /S /Q " + quoted, true, 15, visible);
}
