// Test build only: lets the automation program hand files to the main dialog
// as a real shell drop, and read the state of its menu items.
#ifndef ORVANE_TESTS_FRONTEND_DROP_HOOK_H
#define ORVANE_TESTS_FRONTEND_DROP_HOOK_H

#include <windows.h>

// WM_COPYDATA tag: the data is a list of NUL-terminated ANSI paths ending
// with an empty one, delivered as WM_DROPFILES.
#define TEST_DROP_TAG 0x504F5244
// message answering GetMenuState of the main dialog's menu for command wParam
#define TEST_MENU_STATE (WM_APP + 1)
// message making the main dialog take wParam milliseconds over every progress
// notification from now on, as a slow screen would: the tool waits meanwhile
#define TEST_SLOW_PROGRESS (WM_APP + 2)

INT_PTR handleTestMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Called with every command message before the main dialog handles it.
void delayTestNotification(WPARAM wParam);

#endif
