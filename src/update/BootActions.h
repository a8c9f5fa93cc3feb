#pragma once
// The boot-time preparation and the cancel of a prepared restart both change the machine's boot
// configuration (files, boot entries, the clean-up start): one of them runs at a time in the
// program, and the program's end waits for the running one so that none is cut off half done.
#include "win/threads.h"

/// Starts `start(parameter)` on its own thread as the one boot action: its handle (the caller
/// owns it), or null when another boot action runs, the program ends or the thread cannot be
/// made. The thread calls EndBootAction as its last step. Any thread.
win::HANDLE StartBootAction(win::LPTHREAD_START_ROUTINE start, void* parameter,
                            win::DWORD* threadId);
/// The running boot action is done: another may start.
void EndBootAction();
/// True while a boot action runs.
bool BootActionRunning();
/// False once the program ends: a boot action then asks nothing more of the window.
bool BootActionMayDraw();
/// Ends the boot actions for good, as ExitMe does: none starts any more, and the call returns once
/// the running one is done. Never call it on the window thread while the window is open: the
/// running action may be waiting for that thread to draw.
void StopBootActions();
