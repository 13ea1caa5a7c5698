// Test build only: lets the automation program hand files to the main dialog
// as a real shell drop, read the state of its menu items and check the
// layout of its dialogs.
#ifndef ORVANE_TESTS_FRONTEND_DROP_HOOK_H
#define ORVANE_TESTS_FRONTEND_DROP_HOOK_H

#include <windows.h>

// WM_COPYDATA tag: the data is a list of NUL-terminated UTF-16 paths ending
// with an empty one, delivered as WM_DROPFILES.
#define TEST_DROP_TAG 0x504F5244
// message answering GetMenuState of the main dialog's menu for command wParam
#define TEST_MENU_STATE (WM_APP + 1)
// message checking the layout of dialog wParam (0: the main dialog) into
// "layout.txt" of the program folder; answers the number of problems
#define TEST_LAYOUT_CHECK (WM_APP + 2)
// message answering what the manifest gave the program: the thread's DPI
// awareness (0 unaware, 1 system, 2 per monitor; -1 unknown) times 256 plus
// the major version of the common controls of its buttons
#define TEST_MANIFEST_STATE (WM_APP + 3)
// message telling dialog wParam (0: the main dialog) that its DPI is now
// lParam, with a proposed rectangle grown from 96 DPI as the system proposes it
#define TEST_DPI_CHANGE (WM_APP + 4)
// message making the main dialog take wParam milliseconds over every progress
// notification from now on, as a slow screen would: the tool waits meanwhile
#define TEST_SLOW_PROGRESS (WM_APP + 5)

// message answering the MB_ flags of the message box last shown
#define TEST_MESSAGE_STYLE (WM_APP + 6)

INT_PTR handleTestMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Called with every command message before the main dialog handles it.
void delayTestNotification(WPARAM wParam);

#endif
