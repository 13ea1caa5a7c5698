// The DPI of the front end's windows. The dialogs are laid out in dialog
// units, which follow the DPI; what is drawn in pixels is given at 96 DPI and
// scaled with these.
#ifndef ORVANE_FRONTEND_DISPLAY_SCALE_H
#define ORVANE_FRONTEND_DISPLAY_SCALE_H

#include <windows.h>

enum { BASE_DPI = 96 };

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0  // declared for newer systems than the build targets
#endif

// The DPI of the monitor the window is on (the system's on systems before
// per-monitor DPI).
int windowDpi(HWND window);
// value, given at 96 DPI, at dpi; rounded as MulDiv rounds.
int scaleToDpi(int value, int dpi);
// Remembers the dialog's DPI; called when the dialog is initialised.
void noteDialogDpi(HWND dialog);
// The DPI the dialog's content is laid out for: the one noted, as the last
// DPI change has set it.
int dialogDpi(HWND dialog);
// WM_DPICHANGED: the dialog takes the size and place the system proposes,
// and where the system does not scale the dialog's content itself (per-
// monitor awareness of the first version), its font and controls by the
// ratio of the DPIs. Answers whether the message was handled.
bool followDpiChange(HWND dialog, WPARAM wParam, LPARAM lParam);
// Releases what followDpiChange made for the dialog; called when it goes.
void releaseDialogScale(HWND dialog);

#endif
