// Entry of Orvane: language, program folder, settings, then the main dialog.
#include "frontend/front_state.h"
#include "frontend/path_text.h"

#include <commctrl.h>
#include <string.h>

FrontState frontState;
RunState runState;

static bool chooseJapanese(const char* commandLine) {
  bool japanese = GetUserDefaultLangID() == 0x0411;
  if (commandLine[0] == '/') {
    char a = commandLine[1], b = a == '\0' ? '\0' : commandLine[2];
    if ((a == 'u' || a == 'U') && (b == 's' || b == 'S')) japanese = false;
    if ((a == 'j' || a == 'J') && (b == 'p' || b == 'P')) japanese = true;
  }
  return japanese;
}

// The folder holding "Orvane.exe" becomes the current directory and the base
// of every file the front end uses.
static void findProgramFolder() {
  char found[FRONT_PATH_SIZE];
  char* namePart = nullptr;
  DWORD length = SearchPathA(nullptr, "Orvane.exe", nullptr, FRONT_PATH_SIZE, found, &namePart);
  if (length > 0 && length < FRONT_PATH_SIZE && namePart != nullptr &&
      lstrcmpiA(namePart, "Orvane.exe") == 0) {
    const char* backslash = findLastBackslash(found);
    if (backslash != nullptr) {
      found[backslash - found + 1] = '\0';
      SetCurrentDirectoryA(found);
    }
  }
  length = GetCurrentDirectoryA(FRONT_PATH_SIZE, frontState.programFolder);
  if (length == 0 || length >= FRONT_PATH_SIZE) frontState.programFolder[0] = '\0';
  if (endsWithBackslash(frontState.programFolder)) {
    frontState.programFolder[strlen(frontState.programFolder) - 1] = '\0';
  }
}

// Dialog boxes run their own message loop; this filter lets the main
// dialog's shortcut keys through it while the main dialog takes input.
static LRESULT CALLBACK shortcutFilter(int code, WPARAM wParam, LPARAM lParam) {
  if (code == MSGF_DIALOGBOX) {
    MSG* message = reinterpret_cast<MSG*>(lParam);
    HWND main = frontState.mainWindow;
    if (main != nullptr && frontState.shortcuts != nullptr && IsWindowEnabled(main) &&
        (message->hwnd == main || IsChild(main, message->hwnd)) &&
        TranslateAcceleratorA(main, frontState.shortcuts, message)) {
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  char line[FRONT_PATH_SIZE];
  copyText(line, sizeof line, commandLine != nullptr ? commandLine : "");

  frontState.instance = instance;
  // the version 6 controls of the manifest, with the visual styles
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  frontState.japanese = chooseJapanese(line);
  findProgramFolder();
  if (!loadSettings()) return 1;

  frontState.shortcuts = LoadAcceleratorsA(instance, "ORVANEKEYS");
  HHOOK filter = SetWindowsHookExA(WH_MSGFILTER, shortcutFilter, nullptr, GetCurrentThreadId());
  // the wide call keeps the template's Japanese texts readable on any code page
  DialogBoxParamW(instance, frontState.japanese ? L"IDD_DIALOG" : L"IDD_DIALOGE", nullptr,
                  mainDialogProc, 0);
  if (filter != nullptr) UnhookWindowsHookEx(filter);
  return 0;
}
