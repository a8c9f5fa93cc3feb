#pragma once
// Hidden launches of the system's command-line tools ("net", "diskpart", "bcdedit.exe", ...).
#include "win/types.h"

#include <string>

/// Starts `commandLine` hidden, its output and error going to `output` when one is given, and
/// waits for it at most 3000 ms. On 64-bit Windows the file-system redirection is switched off
/// around the creation alone. Nonzero when the process was created (and the redirection switched
/// back on); the tool may still be running. Blocks the calling thread.
int RunHidden(const std::string& commandLine, win::HANDLE output);

/// How a tool run to its end went: not started, ended (with its exit code), or still running
/// when the wait ran out (it is left running).
struct ToolEnd {
    enum Outcome { NotStarted, Ended, StillRunning } outcome = NotStarted;
    win::DWORD exitCode = 0;
};
/// Starts `commandLine` hidden as RunHidden does, without output, and waits for its end at most
/// `waitMs`. For tools whose work must be over before the caller goes on. Blocks the calling
/// thread.
ToolEnd RunHiddenToEnd(const std::string& commandLine, win::DWORD waitMs);

/// Runs `commandLine` with RunHidden into a pipe and returns all it printed on its output and
/// error, however long, once the tool has closed them; empty when nothing could be started.
/// Captures of several threads do not mix.
std::string RunAndCapture(const std::string& commandLine);
