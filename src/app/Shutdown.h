#pragma once
// How the program ends. The rules for threads and exit are written down in Shutdown.cpp.

/// Stops the scans, releases the culture, the engine and the single-instance guard and deletes
/// the work files, once per process whichever thread comes first. Then it ends the process, or,
/// while the main window is open, asks the window to quit and returns. A caller that comes while
/// or after it runs waits until the first caller is done and returns only when that one does.
void ExitMe();
