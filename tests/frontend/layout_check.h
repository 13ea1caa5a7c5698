// Test build only: checks the controls of a dialog of the front end's own
// process (its fonts can only be measured there) and writes what it found.
#ifndef ORVANE_TESTS_FRONTEND_LAYOUT_CHECK_H
#define ORVANE_TESTS_FRONTEND_LAYOUT_CHECK_H

#include <windows.h>

#include <stdio.h>

// Every visible control of dialog lies inside the client area, overlaps no
// other control and has room for its whole text on one line at the dialog's
// present font and DPI. One line per control goes to report; answers the
// number of problems. drawn, when given, is a rectangle the dialog paints
// itself, checked like a control.
int checkDialogLayout(HWND dialog, const RECT* drawn, FILE* report);

#endif
