#pragma once
// Restart and power-off after a firmware update, asked of the system for the selected drive's
// sake: the operations behind the page's "Reboot" (ConfirmReboot) and "Power off"
// (SystemShutdown). User-interface thread.

/// Asks the system to restart at once. When it refuses, m_Message_Type becomes 21 and page 1
/// is drawn, which shows the refusal.
void ProceedReboot();

/// Asks the system to power off at once: 1 when it accepted, else 0 (traced, no message).
int SystemShutdown();
