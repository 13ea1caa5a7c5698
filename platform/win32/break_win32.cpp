// Ctrl+C, Ctrl+Break and the console's close as requests to stop, on Windows.
// The system calls the handler on a thread of its own.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/pending_temporary.h"
#include "platform/win32/front_end_watch.h"
#include "platform/win32/wide_text.h"
#include "shared/protocol.h"

namespace platform {
namespace {

volatile LONG breaks = 0;

BOOL WINAPI onConsoleEvent(DWORD event) {
  bool first = InterlockedIncrement(&breaks) == 1;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    if (first) return TRUE;
    // the run did not reach a stop poll in time: the user insists
    // the names are UTF-8, the tool's path texts
    removePendingTemporaries([](const char* name) { DeleteFileW(WidePath(name).text); });
    // ends every thread at once: an ExitProcess beside the main thread's own
    // ending can leave the process killed instead of ending with 100
    TerminateProcess(GetCurrentProcess(), STATUS_BREAK);
    Sleep(INFINITE);
  }
  // the console closes, the user logs off: the process ends when this returns,
  // so the run is given the time the system allows to stop at its next poll
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void watchBreakSignals() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

bool breakRequested() { return breaks != 0 || frontEndWindowGone(); }

}  // namespace platform
