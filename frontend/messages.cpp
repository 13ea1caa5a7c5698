// Texts of the string table in the front end's language, and the message
// boxes that show them, centred over the main window.
#include "frontend/front_state.h"
#include "frontend/resources/resource_ids.h"

int loadText(int englishId, wchar_t* buffer, int size) {
  int id = englishId + (frontState.japanese ? TEXT_JAPANESE : 0);
  int length = LoadStringW(frontState.instance, static_cast<UINT>(id), buffer, size);
  if (length <= 0 && size > 0) buffer[0] = L'\0';
  return length;
}

static HHOOK centring = nullptr;
static HWND centringOwner = nullptr;

// The system puts a message box in the middle of the screen; it is moved
// over its owner once it is about to show.
static LRESULT CALLBACK centreMessageBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    UnhookWindowsHookEx(centring);
    centring = nullptr;
    centreOver(box, centringOwner);
    return 0;
  }
  return CallNextHookEx(centring, code, wParam, lParam);
}

#ifdef ORVANE_TEST_BUILD
UINT testMessageStyle = 0;  // the buttons and icon of the message box showing, for the tests
#endif

int showMessage(HWND owner, const wchar_t* text, UINT buttons) {
#ifdef ORVANE_TEST_BUILD
  testMessageStyle = buttons;
#endif
  if (centring == nullptr && owner != nullptr) {
    centringOwner = frontState.mainWindow != nullptr ? frontState.mainWindow : owner;
    centring = SetWindowsHookExW(WH_CBT, centreMessageBox, nullptr, GetCurrentThreadId());
  }
  int answer = MessageBoxW(owner, text, L"Orvane", buttons | MB_SETFOREGROUND);
  if (centring != nullptr) {
    UnhookWindowsHookEx(centring);
    centring = nullptr;
  }
  return answer;
}

int showTextMessage(HWND owner, int englishId, UINT icon) {
  wchar_t text[512];
  loadText(englishId, text, 512);
  return showMessage(owner, text, MB_OK | icon);
}
