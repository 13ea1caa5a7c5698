/* Plays the front end's window for command-line tests under Wine: creates a
   window, writes the option file "<handle>-TMP" from a given file, starts the
   tool with "/w<handle>-TMP" as the front end does, prints every WM_COMMAND
   notification as "id value", then "exit <code>", and deletes the option file.

   notify_window TOOL OPTIONS|- [STOP-ID STOP-VALUE]
   OPTIONS "-" writes no option file. With STOP-ID and STOP-VALUE an empty
   "stop" file is created when that notification arrives, as Cancel does. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int stopId = -1;
static int stopValue = 0;

static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    int id = (int)LOWORD(wParam);
    int value = (int)(LONG)lParam;
    printf("%d %d\n", id, value);
    fflush(stdout);
    if (id == stopId && value == stopValue) {
      HANDLE stop = CreateFileA("stop", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (stop != INVALID_HANDLE_VALUE) CloseHandle(stop);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

static int copyFile(const char* from, const char* to) {
  FILE* in = fopen(from, "rb");
  FILE* out;
  char buffer[4096];
  size_t n;
  if (!in) return 0;
  out = fopen(to, "wb");
  if (!out) {
    fclose(in);
    return 0;
  }
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
  fclose(in);
  return fclose(out) == 0;
}

int main(int argc, char** argv) {
  WNDCLASSA windowClass;
  HWND window;
  char optionName[64];
  char commandLine[MAX_PATH + 80];
  STARTUPINFOA startup;
  PROCESS_INFORMATION process;
  DWORD exitCode = 0;

  if (argc != 3 && argc != 5) {
    fprintf(stderr, "usage: notify_window TOOL OPTIONS|- [STOP-ID STOP-VALUE]\n");
    return 2;
  }
  if (argc == 5) {
    stopId = atoi(argv[3]);
    stopValue = atoi(argv[4]);
  }

  memset(&windowClass, 0, sizeof windowClass);
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleA(NULL);
  windowClass.lpszClassName = "OrvaneTestWindow";
  if (!RegisterClassA(&windowClass)) return 3;
  window = CreateWindowA("OrvaneTestWindow", "Orvane test", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                         windowClass.hInstance, NULL);
  if (!window) return 4;

  sprintf(optionName, "%d-TMP", (int)(INT_PTR)window);
  if (strcmp(argv[2], "-") != 0 && !copyFile(argv[2], optionName)) return 5;

  sprintf(commandLine, "\"%s\" /w%s", argv[1], optionName);
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  if (!CreateProcessA(argv[1], commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return 6;
  CloseHandle(process.hThread);

  for (;;) {
    MSG message;
    DWORD woken = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT);
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (woken == WAIT_OBJECT_0) break;
  }
  /* notifications sent just before the end are handled above */
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  printf("exit %lu\n", (unsigned long)exitCode);
  fflush(stdout);
  DeleteFileA(optionName);
  DestroyWindow(window);
  return 0;
}
