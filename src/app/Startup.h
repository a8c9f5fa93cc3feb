#pragma once
#include "win/types.h"

#include <string>

/// The program: reads the command line, starts, runs the window and shuts down. Returns 0.
int WinMain(win::HINSTANCE instance, win::HINSTANCE previous, const std::string& commandLine,
            int show);

/// Start-up checks and set-up; true when the program may continue.
bool MainInit();

/// Releases everything and deletes the work files; ends the process unless the window is open.
void ExitMe();
