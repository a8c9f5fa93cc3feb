#pragma once
// How the program starts; it ends through ExitMe.
#include "app/Shutdown.h"
#include "win/types.h"

#include <string>

class CGuiDriver;

/// The program: reads the command line, starts, runs the window and shuts down. Returns 0.
int WinMain(win::HINSTANCE instance, win::HINSTANCE previous, const std::string& commandLine,
            int show);

/// Reads the program file's path into m_strExePath, and its folder into m_strExeFolder and
/// m_strInstallPath. A path longer than MAX_PATH, which Windows cuts, leaves all three empty:
/// the program then has no file of its own and reads none in its place.
void ReadProgramPath();

/// The scan shows its message on the current page and, once done, the home page with a drive
/// selected.
void ConnectScanToWindow(CGuiDriver* gui);
/// The online check shows its result page and, for a failure, its message.
void ConnectCheckToWindow(CGuiDriver* gui);
/// The in-system update moves the progress bar and shows its result page through the window.
void ConnectUpdateToWindow(CGuiDriver* gui);

/// Start-up checks and set-up; true when the program may continue.
bool MainInit();
