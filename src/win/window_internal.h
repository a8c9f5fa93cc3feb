#pragma once
// Inside the window layer only: what its areas (windows, messages, browser, notifications,
// dialogs) need of one another. Window thread.
#include "win/window.h"

#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace win::detail {

/// The widget of a window: its GtkWindow, or the area of a child. Null for a stale handle.
GtkWidget* WidgetOf(HWND hwnd);
/// The GtkWindows of all top-level windows.
std::vector<GtkWidget*> ToplevelWidgets();
/// Runs the window's procedure (DefWindowProcA when it has none); 0 for a stale handle.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

/// Clean-up of a destroyed window by the other areas.
void DropPostedMessages(HWND hwnd);
void ForgetDeviceNotifications(HWND hwnd);

} // namespace win::detail
