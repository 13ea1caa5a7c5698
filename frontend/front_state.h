// The front end's process-wide state: settings, run state and the handles
// that the dialogs share. One thread owns all of it.
#ifndef ORVANE_FRONTEND_FRONT_STATE_H
#define ORVANE_FRONTEND_FRONT_STATE_H

#include <windows.h>
#include <shellapi.h>

enum { FRONT_PATH_SIZE = 260, POSITION_TEXT_SIZE = 28, MARK_COUNT = 101, BAR_COLOUR_COUNT = 6 };
// Paths that the user names (typed, chosen or dropped) may be as long as the
// platform allows: 32767 characters, each up to two bytes in the ANSI code page.
enum { LONG_PATH_CHARS = 32767, LONG_PATH_SIZE = 2 * LONG_PATH_CHARS + 1 };

struct FrontState {
  HINSTANCE instance;
  bool japanese;
  char programFolder[FRONT_PATH_SIZE];  // never ends in a backslash; a drive root is "C:"
  char positionText[POSITION_TEXT_SIZE];
  char orgFolder[LONG_PATH_SIZE];  // the folder of the last file chosen
  int angle;       // 90, 180 or 270
  bool dragMode;   // rotate dropped files at once
  HWND mainWindow;
  HMENU menu;
  HACCEL shortcuts;
};

struct RunState {
  char optionPath[FRONT_PATH_SIZE];
  int runIndex;  // -1 in a single run
  int runCount;  // -1 in a single run
  HWND progressWindow;
  int progress;
  int lastShown;
  bool marks[MARK_COUNT];
  wchar_t phaseText[FRONT_PATH_SIZE];
  COLORREF colours[BAR_COLOUR_COUNT];
  int barsLowered;  // pixels the bars sit lower than usual, to clear a tall label
  HANDLE toolProcess;  // the running tool, so a tool that dies silently still ends the dialog
  bool ended;
  bool active;  // a single run or a drop run is going on
};

extern FrontState frontState;
extern RunState runState;

// settings.cpp
bool loadSettings();
void writeSettings(HWND mainWindow);
void applyStoredPosition(HWND mainWindow);

// main_dialog.cpp
INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int browsePdfFile(HWND dialog, int fileBoxId, char* buffer, int bufferSize);

// progress_dialog.cpp
INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void centerWindow(HWND window);
// The frame of the bars in the progress dialog's client pixels.
RECT barFrame(HWND dialog);

// tool_run.cpp
void runSingleFile(HWND mainWindow);
void runDroppedFiles(HWND mainWindow, HDROP drop);
void forwardNotification(WPARAM wParam, LPARAM lParam);
bool runIsActive();

// messages.cpp: texts of the string table in the front end's language
int loadText(int englishId, wchar_t* buffer, int size);
int showMessage(HWND owner, const wchar_t* text, UINT buttons);
int showTextMessage(HWND owner, int englishId);
int showOutcome(HWND owner, int status, bool dropRun);

#endif
