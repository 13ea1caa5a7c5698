// Stand-in for OrvaneC.exe in the front end's tests: speaks the tool's side of
// the window-handle option, the notifications and the stop file, and logs what
// it was given. The source file's name picks the behaviour:
//   "vanish"   ends at once without any notification
//   "hold"     reports up to 70 with marks at 30 and 60, then waits for a file
//              "release" (or a stop request) before it finishes
//   "wait0"    waits for "release" right after progress 0, before any change
//   "wild"     sends values outside 0..100 (marks -3 and 500, progress 150),
//              then waits for "release" and finishes with 0
//   "status<N>" finishes with status N
//   otherwise  runs through 0..100 and finishes with 0
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shared/protocol.h"

static HWND target;
static FILE* logFile;

static void notify(int id, int value) {
  if (target != nullptr) SendMessageA(target, WM_COMMAND, static_cast<WPARAM>(id), static_cast<LPARAM>(value));
}

static bool stopRequested() {
  FILE* stop = fopen(STOP_FILE_NAME, "r");
  if (stop == nullptr) return false;
  fclose(stop);
  DeleteFileA(STOP_FILE_NAME);
  return true;
}

static int finish(int status) {
  fprintf(logFile, "done=%d\n", status);
  fclose(logFile);
  notify(NOTIFY_DONE, status);
  return status;
}

static void waitForRelease() {
  fprintf(logFile, "holding\n");
  fflush(logFile);
  while (GetFileAttributesA("release") == INVALID_FILE_ATTRIBUTES) Sleep(50);
  DeleteFileA("release");
}

int main(int argc, char** argv) {
  logFile = fopen("stub-log.txt", "a");
  if (logFile == nullptr) return 10;
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  fprintf(logFile, "argc=%d\narg=%s\ncwd=%s\n", argc, argc > 1 ? argv[1] : "", folder);
  if (argc < 2 || strncmp(argv[1], "/w", 2) != 0) return finish(STATUS_BAD_PARAMETER);
  const char* optionName = argv[1] + 2;
  target = reinterpret_cast<HWND>(static_cast<INT_PTR>(atoi(optionName)));
  stopRequested();  // a stop left from an earlier run has no effect

  FILE* options = fopen(optionName, "r");
  if (options == nullptr) return finish(STATUS_NO_OPTION_FILE);
  char line[1024];
  char source[1024] = "";
  while (fgets(line, sizeof line, options) != nullptr) {
    line[strcspn(line, "\r\n")] = '\0';
    fprintf(logFile, "opt=%s\n", line);
    if (source[0] == '\0') strcpy(source, line);
  }
  fclose(options);
  fflush(logFile);

  const char* name = strrchr(source, '\\');
  name = name != nullptr ? name + 1 : source;
  if (strstr(name, "vanish") != nullptr) {
    fprintf(logFile, "vanished\n");
    fclose(logFile);
    return 3;
  }
  bool hold = strstr(name, "hold") != nullptr;
  const char* status = strstr(name, "status");
  int finalStatus = status != nullptr ? atoi(status + 6) : STATUS_COMPLETED;

  if (strstr(name, "wild") != nullptr) {
    notify(NOTIFY_PHASE, 77);
    notify(NOTIFY_MARK, -3);
    notify(NOTIFY_MARK, 500);
    notify(NOTIFY_PROGRESS, 150);
    waitForRelease();
    return finish(STATUS_COMPLETED);
  }
  notify(NOTIFY_PHASE, PHASE_READING);
  notify(NOTIFY_PROGRESS, 0);
  if (strstr(name, "wait0") != nullptr) waitForRelease();
  notify(NOTIFY_PHASE, PHASE_ANALYZING);
  for (int value = 1; value <= 4; ++value) notify(NOTIFY_PROGRESS, value);
  notify(NOTIFY_PHASE, PHASE_CREATING);
  notify(NOTIFY_PROGRESS, 5);
  for (int value = 6; value <= 100; ++value) {
    if (stopRequested()) return finish(STATUS_BREAK);
    if (hold && (value == 30 || value == 60)) notify(NOTIFY_MARK, value);
    notify(NOTIFY_PROGRESS, value);
    if (hold && value == 70) {
      fprintf(logFile, "holding\n");
      fflush(logFile);
      for (;;) {
        if (stopRequested()) return finish(STATUS_BREAK);
        if (GetFileAttributesA("release") != INVALID_FILE_ATTRIBUTES) {
          DeleteFileA("release");
          break;
        }
        Sleep(50);
      }
    }
    Sleep(hold ? 5 : 1);
  }
  return finish(finalStatus);
}
