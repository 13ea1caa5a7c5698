// The front end's window and the clock on Windows.
#include <windows.h>

#include <cstdlib>

#include "platform/platform.h"
#include "platform/win32/front_end_watch.h"

namespace platform {

namespace {
bool windowSeen = false;
volatile bool windowGone = false;
}  // namespace

bool frontEndWindowGone() { return windowGone; }

void sendNotification(int64_t window, int id, int32_t value) {
  if (window == 0) return;
  // handles travel as their 32-bit value
  HWND target = reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(window)));
  if (!IsWindow(target)) {
    // a window that was there and is gone: its front end was closed or
    // killed, and nobody waits for this run any more
    if (windowSeen) windowGone = true;
    return;
  }
  windowSeen = true;
  SendMessageA(target, WM_COMMAND, static_cast<WPARAM>(static_cast<unsigned>(id) & 0xFFFFu),
               static_cast<LPARAM>(static_cast<LONG>(value)));
}

void closeNotificationChannel() {}

LocalTime currentLocalTime() {
  SYSTEMTIME time;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  long long fixed = epoch && *epoch ? std::strtoll(epoch, &end, 10) : 0;
  bool useEpoch = epoch && *epoch && end && *end == 0;
  if (useEpoch) {
    // seconds since 1970 as a FILETIME: 100 ns units since 1601
    ULARGE_INTEGER ticks;
    ticks.QuadPart = static_cast<ULONGLONG>(fixed) * 10000000ULL + 116444736000000000ULL;
    FILETIME fileTime;
    fileTime.dwLowDateTime = ticks.LowPart;
    fileTime.dwHighDateTime = ticks.HighPart;
    useEpoch = fixed >= 0 && FileTimeToSystemTime(&fileTime, &time);
  }
  if (!useEpoch) GetLocalTime(&time);
  return LocalTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

}  // namespace platform
