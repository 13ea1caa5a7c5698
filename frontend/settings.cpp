// Reading "Orvane.ini" at start, creating it at the first start, and writing
// it back at the main dialog's close request.
#include "frontend/settings.h"

#include "frontend/front_state.h"
#include "frontend/path_text.h"

#include <string.h>

static const char kSettingsName[] = "Orvane.ini";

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

static void settingsPath(char* path) {
  joinPath(path, FRONT_PATH_SIZE, frontState.programFolder, kSettingsName);
}

static void setOrgFolderToCurrent() {
  DWORD length = GetCurrentDirectoryA(FRONT_PATH_SIZE, frontState.orgFolder);
  if (length == 0 || length >= FRONT_PATH_SIZE) frontState.orgFolder[0] = '\0';
}

bool loadSettings() {
  char path[FRONT_PATH_SIZE];
  settingsPath(path);
  frontState.positionText[0] = '\0';
  frontState.angle = 90;
  frontState.dragMode = false;

  FILE* stream = fopen(path, "r");
  if (stream == nullptr) {
    stream = fopen(path, "w");
    if (stream == nullptr) return false;
    fputs("Position=\nOrgFolder=\n", stream);
    fclose(stream);
    setOrgFolderToCurrent();
    return true;
  }

  if (!readSetting(stream, "Position=", frontState.positionText, sizeof frontState.positionText)) {
    frontState.positionText[0] = '\0';
  }
  if (!readSetting(stream, "OrgFolder=", frontState.orgFolder, sizeof frontState.orgFolder)) {
    setOrgFolderToCurrent();
  }
  char value[FRONT_PATH_SIZE];
  if (readSetting(stream, "Angle=", value, sizeof value)) {
    int angle = readDecimal(value);
    if (angle == 90 || angle == 180 || angle == 270) frontState.angle = angle;
  }
  if (readSetting(stream, "bDrag=", value, sizeof value)) {
    frontState.dragMode = strcmp(value, "TRUE") == 0;
  }
  fclose(stream);
  return true;
}

void writeSettings(HWND mainWindow) {
  char path[FRONT_PATH_SIZE];
  settingsPath(path);
  FILE* stream = fopen(path, "w");
  if (stream == nullptr) return;  // unsaved settings are not reported
  RECT outer;
  GetWindowRect(mainWindow, &outer);
  fprintf(stream, "Position=%ld %ld\n", static_cast<long>(outer.left), static_cast<long>(outer.top));
  fprintf(stream, "OrgFolder=%s\n", frontState.orgFolder);
  fprintf(stream, "Angle=%d\n", frontState.angle);
  fputs(frontState.dragMode ? "bDrag=TRUE\n" : "bDrag=FALSE\n", stream);
  fclose(stream);
}

void applyStoredPosition(HWND mainWindow) {
  const char* text = frontState.positionText;
  if (text[0] == '\0') return;
  const char* blank = strchr(text, ' ');
  if (blank == nullptr || blank == text) return;
  int x = readDecimal(text);
  int y = readDecimal(blank + 1);
  RECT outer;
  GetWindowRect(mainWindow, &outer);
  MoveWindow(mainWindow, x, y, outer.right - outer.left, outer.bottom - outer.top, FALSE);
}
