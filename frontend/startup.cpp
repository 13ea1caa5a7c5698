// Entry of Orvane: language, program folder, settings, then the main dialog.
#include "frontend/front_state.h"
#include "frontend/path_text.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>

FrontState frontState;
RunState runState;

static bool isLanguageSwitch(const wchar_t* text, wchar_t a, wchar_t b) {
  return text[0] == L'/' && (text[1] == a || text[1] == a - 32) && text[1] != L'\0' &&
         (text[2] == b || text[2] == b - 32);
}

// "/us" and "/jp" choose the language (only their two letters are looked at,
// so /jpn is Japanese too); the first other argument names a file to open.
static void readCommandLine() {
  frontState.japanese = GetUserDefaultLangID() == 0x0411;
  frontState.startFile[0] = L'\0';
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return;
  for (int i = 1; i < count; ++i) {
    const wchar_t* argument = arguments[i];
    if (isLanguageSwitch(argument, L'u', L's')) frontState.japanese = false;
    else if (isLanguageSwitch(argument, L'j', L'p')) frontState.japanese = true;
    else if (argument[0] != L'/' && frontState.startFile[0] == L'\0') {
      // a name as the shell gives it ("Open with", a drop on the icon), made full
      DWORD length = GetFullPathNameW(argument, LONG_PATH_SIZE, frontState.startFile, nullptr);
      if (length == 0 || length >= LONG_PATH_SIZE) frontState.startFile[0] = L'\0';
    }
  }
  LocalFree(arguments);
}

// The folder holding "Orvane.exe" becomes the current directory and the
// folder of the tool and the help pages.
static void findProgramFolder() {
  static wchar_t found[LONG_PATH_SIZE];
  wchar_t* namePart = nullptr;
  DWORD length = SearchPathW(nullptr, L"Orvane.exe", nullptr, LONG_PATH_SIZE, found, &namePart);
  if (length > 0 && length < LONG_PATH_SIZE && namePart != nullptr && lstrcmpiW(namePart, L"Orvane.exe") == 0) {
    *namePart = L'\0';
    SetCurrentDirectoryW(found);
  }
  length = GetCurrentDirectoryW(FOLDER_SIZE, frontState.programFolder);
  if (length == 0 || length >= FOLDER_SIZE) frontState.programFolder[0] = L'\0';
  if (endsWithBackslash(frontState.programFolder)) {
    frontState.programFolder[wcslen(frontState.programFolder) - 1] = L'\0';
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
        TranslateAcceleratorW(main, frontState.shortcuts, message)) {
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  frontState.instance = instance;
  // the version 6 controls of the manifest, with the visual styles
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  readCommandLine();
  findProgramFolder();
  findSettingsPath();
  loadSettings();
  removeDeadRunFolders();

  frontState.shortcuts = LoadAcceleratorsW(instance, L"ORVANEKEYS");
  HHOOK filter = SetWindowsHookExW(WH_MSGFILTER, shortcutFilter, nullptr, GetCurrentThreadId());
  DialogBoxParamW(instance, frontState.japanese ? L"IDD_DIALOG" : L"IDD_DIALOGE", nullptr, mainDialogProc, 0);
  if (filter != nullptr) UnhookWindowsHookEx(filter);
  releaseRunFolder();
  return 0;
}
