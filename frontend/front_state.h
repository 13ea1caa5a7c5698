// The front end's process-wide state: settings, run state and the handles
// that the dialogs share. One thread owns all of it.
#ifndef ORVANE_FRONTEND_FRONT_STATE_H
#define ORVANE_FRONTEND_FRONT_STATE_H

#include <windows.h>
#include <shellapi.h>

enum { POSITION_TEXT_SIZE = 28, MARK_COUNT = 101, BAR_COLOUR_COUNT = 6 };
// Paths as long as the platform allows, in UTF-16 characters.
enum { LONG_PATH_CHARS = 32767, LONG_PATH_SIZE = LONG_PATH_CHARS + 1 };
// The folders the front end keeps its own files in.
enum { FOLDER_SIZE = 1024 };

// Which pages a run turns within the first and last page.
enum PageChoice { PAGES_ALL = 0, PAGES_ODD = 1, PAGES_EVEN = 2, PAGES_LANDSCAPE = 3 };
// The angle setting that turns every page upright instead of by an angle.
enum { ANGLE_UPRIGHT = -1 };

struct FrontState {
  HINSTANCE instance;
  bool japanese;
  wchar_t programFolder[FOLDER_SIZE];  // never ends in a backslash; a drive root is "C:"
  wchar_t settingsPath[FOLDER_SIZE];   // the user's own Orvane.ini
  wchar_t runFolder[FOLDER_SIZE];      // this front end's folder for option and stop files
  HANDLE runFolderLock;                // held open while the front end lives
  char positionText[POSITION_TEXT_SIZE];
  wchar_t orgFolder[LONG_PATH_SIZE];   // the folder of the last file chosen
  int angle;       // 90, 180, 270 or ANGLE_UPRIGHT
  int pageChoice;  // a PageChoice
  bool dragMode;   // rotate dropped files at once
  wchar_t startFile[LONG_PATH_SIZE];  // a file named on the front end's command line
  HWND mainWindow;
  HMENU menu;
  HACCEL shortcuts;
};

struct RunState {
  wchar_t optionPath[FOLDER_SIZE];
  wchar_t source[LONG_PATH_SIZE];  // the file of the tool run going on
  int runIndex;  // -1 in a single run
  int runCount;  // -1 in a single run
  HWND progressWindow;
  int progress;
  int lastShown;
  DWORD lastPainted;  // tick count of the last paint forced during a run
  bool marks[MARK_COUNT];
  wchar_t phaseText[260];
  COLORREF colours[BAR_COLOUR_COUNT];
  int barsLowered;  // pixels the bars sit lower than usual, to clear a tall label
  HANDLE toolProcess;  // the running tool, so a tool that dies silently still ends the dialog
  bool ended;
  bool active;  // a single run or a drop run is going on
  // what the tool reported of the file, -1 when it reported nothing
  int pageCount;
  int pagesTurned;
  int pagesUndecided;
  int reason;
};

extern FrontState frontState;
extern RunState runState;

// settings.cpp
void findSettingsPath();
void loadSettings();
void writeSettings(HWND mainWindow);
void applyStoredPosition(HWND mainWindow);
// The window put wholly onto the work area of the monitor nearest to it.
void keepOnMonitor(HWND window);
// The window centred over owner (or, without one, on its monitor's work area).
void centreOver(HWND window, HWND owner);

// run_folder.cpp
// This front end's own folder in the user's temporary folder, made at the
// first run; false when it can't be made.
bool prepareRunFolder();
// Removes the folders of earlier front ends that have ended.
void removeDeadRunFolders();
void releaseRunFolder();

// main_dialog.cpp
INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int browsePdfFile(HWND dialog, int fileBoxId, wchar_t* buffer, int bufferSize);

// progress_dialog.cpp
INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The frame of the bars in the progress dialog's client pixels.
RECT barFrame(HWND dialog);

// tool_run.cpp
void runSingleFile(HWND mainWindow);
void runDroppedFiles(HWND mainWindow, HDROP drop);
void runStartFile(HWND mainWindow);
void forwardNotification(WPARAM wParam, LPARAM lParam);
bool runIsActive();

// messages.cpp: texts of the string table in the front end's language
int loadText(int englishId, wchar_t* buffer, int size);
// A message box centred over the main window; icon: MB_ICONINFORMATION,
// MB_ICONWARNING, MB_ICONERROR or 0 for a question's MB_ICONQUESTION.
int showMessage(HWND owner, const wchar_t* text, UINT buttons);
int showTextMessage(HWND owner, int englishId, UINT icon);

#endif
