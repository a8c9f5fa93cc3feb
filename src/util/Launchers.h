#pragma once
// Hidden launches of the system's command-line tools ("net", "diskpart", "bcdedit.exe", ...).
#include "win/types.h"

#include <string>

/// Starts `commandLine` hidden, its output and error going to `output` when one is given, and
/// waits for it at most 3000 ms. On 64-bit Windows the file-system redirection is switched off
/// around the creation alone. Nonzero when the process was created (and the redirection switched
/// back on); the tool may still be running. Blocks the calling thread.
int RunHidden(const std::string& commandLine, win::HANDLE output);

/// Runs `commandLine` with RunHidden into a pipe and returns all it printed on its output and
/// error, however long, once the tool has closed them; empty when nothing could be started.
/// Captures of several threads do not mix.
std::string RunAndCapture(const std::string& commandLine);
