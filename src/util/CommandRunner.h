#pragma once
// One command line run through the command interpreter by way of a batch file in the temporary
// folder, its success read from the marker file the batch file leaves ("~done.ok" or
// "~done.err").
#include <string>

/// The longest command the runner takes: its buffer holds 4096 characters with the zero.
constexpr size_t MAX_BATCH_COMMAND = 4095;

/// Runs `command` (at most nine blank-separated words; a word in quotes counts as one and keeps
/// its blanks) through "~tmpcmd.bat" in the "temp" folder. With `wait`, polls for a marker
/// every 50 ms for `timeoutSeconds`: 1 when the command ended with ERRORLEVEL 0, 0 when it
/// failed or the time ran out (the command is never stopped). Without `wait`, 1 once started.
/// 0 for a command longer than MAX_BATCH_COMMAND, a batch file that cannot be written, or a
/// start the shell refused. `visible` shows the interpreter's window and ends the batch file
/// with "pause". Runs one at a time in the program; blocks the calling thread, so never call it
/// on the window thread.
int RunBatchCommand(const std::string& command, bool wait, int timeoutSeconds, bool visible);

/// Deletes `folder` with everything in it, hidden, system and read-only files included ("attrib"
/// then "rmdir" through RunBatchCommand, 15 s each). Returns the result of the "rmdir" run.
int forceRemoveDirectory(const std::string& folder, bool visible);
