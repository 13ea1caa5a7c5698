// Stand-in for OrvaneC.exe in the front end's tests: speaks the tool's side of
// the window-handle option, the notifications and the stop file, and logs what
// it was given. The source file's name picks the behaviour:
//   "vanish"   ends at once without any notification
//   "hold"     reports up to 70 with marks at 30 and 60, then waits for a file
//              "release" (or a stop request) before it finishes
//   "wait0"    waits for "release" right after progress 0, before any change
//   "wild"     sends values outside 0..100 (marks -3 and 500, progress 150),
//              then waits for "release" and finishes with 0
//   "status<N>" finishes with status N (6 only without /e: with it 0)
//   "pages<N>"  reports N pages in the document, none of them turned
//   "upright"   reports 5 pages turned and 2 left undecided
//   otherwise  runs through 0..100 and finishes with 0
// The log and the file "release" lie beside the stub; the option file and the
// stop file in its working folder, the front end's run folder.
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

// As the real tool, the stub ends when its front end's window has gone.
static bool frontEndGone() { return target != nullptr && !IsWindow(target); }

static char besideStub[MAX_PATH];

// name in the stub's own folder
static const char* beside(const char* name) {
  static char path[MAX_PATH];
  snprintf(path, sizeof path, "%s%s", besideStub, name);
  return path;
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
  while (GetFileAttributesA(beside("release")) == INVALID_FILE_ATTRIBUTES && !frontEndGone()) Sleep(50);
  DeleteFileA(beside("release"));
}

int main(int argc, char** argv) {
  GetModuleFileNameA(nullptr, besideStub, MAX_PATH);
  char* slash = strrchr(besideStub, '\\');
  if (slash != nullptr) slash[1] = '\0';
  logFile = fopen(beside("stub-log.txt"), "a");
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
  bool keepEncryption = false;
  while (fgets(line, sizeof line, options) != nullptr) {
    line[strcspn(line, "\r\n")] = '\0';
    const char* text = strncmp(line, "\xEF\xBB\xBF", 3) == 0 ? line + 3 : line;  // a UTF-8 file's mark
    fprintf(logFile, "opt=%s\n", text);
    if (source[0] == '\0') strcpy(source, text);
    if (strcmp(text, "/e") == 0) keepEncryption = true;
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
  if (finalStatus == STATUS_ENCRYPTED && keepEncryption) finalStatus = STATUS_COMPLETED;
  const char* pages = strstr(name, "pages");
  bool upright = strstr(name, "upright") != nullptr;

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
  if (pages != nullptr) {
    notify(NOTIFY_PAGE_COUNT, atoi(pages + 5));
    notify(NOTIFY_TURNED, 0);
  } else if (upright) {
    notify(NOTIFY_PAGE_COUNT, 7);
    notify(NOTIFY_TURNED, 5);
    notify(NOTIFY_UNDECIDED, 2);
  }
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
        if (stopRequested() || frontEndGone()) return finish(STATUS_BREAK);
        if (GetFileAttributesA(beside("release")) != INVALID_FILE_ATTRIBUTES) {
          DeleteFileA(beside("release"));
          break;
        }
        Sleep(50);
      }
    }
    Sleep(hold ? 5 : 1);
  }
  return finish(finalStatus);
}
