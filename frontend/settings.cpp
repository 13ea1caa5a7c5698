// The settings file: the user's own %APPDATA%\Orvane\Orvane.ini, in UTF-8,
// so that a program folder nobody may write keeps working and any folder
// name is kept. One left beside the program is read once, while the user has
// none yet. The window's placement on the screen.
#include "frontend/settings.h"

#include "frontend/front_state.h"
#include "frontend/path_text.h"

#include <shlobj.h>
#include <string.h>

static const wchar_t kSettingsName[] = L"Orvane.ini";

bool readSetting(FILE* stream, const char* key, char* value, size_t size) {
  if (fseek(stream, 0, SEEK_SET) != 0) return false;
  size_t keyLength = strlen(key);
  // A key counts only at the start of a line, so a remembered folder that
  // contains "Angle=" or "bDrag=" can't stand in for those keys.
  for (;;) {
    size_t matched = 0;
    int c = fgetc(stream);
    while (c != EOF && matched < keyLength && c == static_cast<unsigned char>(key[matched])) {
      ++matched;
      if (matched < keyLength) c = fgetc(stream);
    }
    if (matched == keyLength) {
      size_t used = 0;
      for (c = fgetc(stream); c != EOF && c != '\r' && c != '\n'; c = fgetc(stream)) {
        if (used + 1 < size) value[used++] = static_cast<char>(c);
      }
      if (size > 0) value[used] = '\0';
      return true;
    }
    while (c != EOF && c != '\n') c = fgetc(stream);
    if (c == EOF) return false;
  }
}

void findSettingsPath() {
  frontState.settingsPath[0] = L'\0';
  wchar_t roaming[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming))) return;
  wchar_t folder[FOLDER_SIZE];
  if (!joinPath(folder, FOLDER_SIZE, roaming, L"Orvane")) return;
  joinPath(frontState.settingsPath, FOLDER_SIZE, folder, kSettingsName);
}

static void setOrgFolderToCurrent() {
  DWORD length = GetCurrentDirectoryW(LONG_PATH_SIZE, frontState.orgFolder);
  if (length == 0 || length >= LONG_PATH_SIZE) frontState.orgFolder[0] = L'\0';
}

// The folder of path made, with the folders above it.
static void makeFolderOf(const wchar_t* path) {
  wchar_t folder[FOLDER_SIZE];
  copyText(folder, FOLDER_SIZE, path);
  wchar_t* cut = const_cast<wchar_t*>(findLastBackslash(folder));
  if (cut == nullptr) return;
  *cut = L'\0';
  if (CreateDirectoryW(folder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return;
  makeFolderOf(folder);
  CreateDirectoryW(folder, nullptr);
}

// A value of the file as UTF-16: the user's file is UTF-8, the one beside
// the program (written by earlier versions) in the system's code page.
static void readWide(const char* value, bool utf8, wchar_t* out, size_t size) {
  if (MultiByteToWideChar(utf8 ? CP_UTF8 : CP_ACP, 0, value, -1, out, static_cast<int>(size)) == 0) out[0] = L'\0';
}

static void readSettings(FILE* stream, bool utf8) {
  if (!readSetting(stream, "Position=", frontState.positionText, sizeof frontState.positionText)) {
    frontState.positionText[0] = '\0';
  }
  static char folder[3 * LONG_PATH_SIZE];
  if (readSetting(stream, "OrgFolder=", folder, sizeof folder)) {
    readWide(folder, utf8, frontState.orgFolder, LONG_PATH_SIZE);
  } else {
    setOrgFolderToCurrent();
  }
  char value[64];
  if (readSetting(stream, "Angle=", value, sizeof value)) {
    int angle = readDecimal(value);
    if (angle == 90 || angle == 180 || angle == 270) frontState.angle = angle;
    if (strcmp(value, "Upright") == 0) frontState.angle = ANGLE_UPRIGHT;
  }
  if (readSetting(stream, "Pages=", value, sizeof value)) {
    int choice = readDecimal(value);
    if (choice >= PAGES_ALL && choice <= PAGES_LANDSCAPE) frontState.pageChoice = choice;
  }
  if (readSetting(stream, "bDrag=", value, sizeof value)) {
    frontState.dragMode = strcmp(value, "TRUE") == 0;
  }
}

void loadSettings() {
  frontState.positionText[0] = '\0';
  frontState.angle = 90;
  frontState.pageChoice = PAGES_ALL;
  frontState.dragMode = false;

  FILE* stream = frontState.settingsPath[0] != L'\0' ? _wfopen(frontState.settingsPath, L"r") : nullptr;
  bool utf8 = true;
  if (stream == nullptr) {
    wchar_t beside[FOLDER_SIZE];
    if (joinPath(beside, FOLDER_SIZE, frontState.programFolder, kSettingsName)) stream = _wfopen(beside, L"r");
    utf8 = false;
  }
  if (stream != nullptr) {
    readSettings(stream, utf8);
    fclose(stream);
    return;
  }
  // the first start: the file is made, and nothing stops the program when it can't be
  setOrgFolderToCurrent();
  if (frontState.settingsPath[0] == L'\0') return;
  makeFolderOf(frontState.settingsPath);
  stream = _wfopen(frontState.settingsPath, L"w");
  if (stream == nullptr) return;
  fputs("Position=\nOrgFolder=\n", stream);
  fclose(stream);
}

void writeSettings(HWND mainWindow) {
  if (frontState.settingsPath[0] == L'\0') return;
  makeFolderOf(frontState.settingsPath);
  FILE* stream = _wfopen(frontState.settingsPath, L"w");
  if (stream == nullptr) return;  // unsaved settings are not reported
  RECT outer;
  GetWindowRect(mainWindow, &outer);
  static char folder[3 * LONG_PATH_SIZE];
  if (WideCharToMultiByte(CP_UTF8, 0, frontState.orgFolder, -1, folder, sizeof folder, nullptr, nullptr) == 0) {
    folder[0] = '\0';
  }
  fprintf(stream, "Position=%ld %ld\n", static_cast<long>(outer.left), static_cast<long>(outer.top));
  fprintf(stream, "OrgFolder=%s\n", folder);
  if (frontState.angle == ANGLE_UPRIGHT) fputs("Angle=Upright\n", stream);
  else fprintf(stream, "Angle=%d\n", frontState.angle);
  fputs(frontState.dragMode ? "bDrag=TRUE\n" : "bDrag=FALSE\n", stream);
  if (frontState.pageChoice != PAGES_ALL) fprintf(stream, "Pages=%d\n", frontState.pageChoice);
  fclose(stream);
}

static RECT workAreaOf(HWND window) {
  MONITORINFO monitor;
  monitor.cbSize = sizeof monitor;
  RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) area = monitor.rcWork;
  return area;
}

void keepOnMonitor(HWND window) {
  RECT outer;
  GetWindowRect(window, &outer);
  RECT area = workAreaOf(window);
  int width = outer.right - outer.left, height = outer.bottom - outer.top;
  int x = outer.left, y = outer.top;
  if (x + width > area.right) x = area.right - width;
  if (y + height > area.bottom) y = area.bottom - height;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  if (x != outer.left || y != outer.top) SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void centreOver(HWND window, HWND owner) {
  RECT outer, around;
  GetWindowRect(window, &outer);
  if (owner == nullptr || !GetWindowRect(owner, &around)) around = workAreaOf(window);
  int x = around.left + ((around.right - around.left) - (outer.right - outer.left)) / 2;
  int y = around.top + ((around.bottom - around.top) - (outer.bottom - outer.top)) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  keepOnMonitor(window);
}

void applyStoredPosition(HWND mainWindow) {
  const char* text = frontState.positionText;
  const char* blank = text[0] != '\0' ? strchr(text, ' ') : nullptr;
  if (blank == nullptr || blank == text) {
    centreOver(mainWindow, nullptr);  // no place of its own yet: the middle of the screen
    return;
  }
  int x = readDecimal(text);
  int y = readDecimal(blank + 1);
  RECT outer;
  GetWindowRect(mainWindow, &outer);
  MoveWindow(mainWindow, x, y, outer.right - outer.left, outer.bottom - outer.top, FALSE);
  keepOnMonitor(mainWindow);
}
