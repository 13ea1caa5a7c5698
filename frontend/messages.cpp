// Texts of the string table in the front end's language, and the message
// boxes that show them.
#include "frontend/front_state.h"
#include "frontend/resources/resource_ids.h"

int loadText(int englishId, wchar_t* buffer, int size) {
  int id = englishId + (frontState.japanese ? TEXT_JAPANESE : 0);
  int length = LoadStringW(frontState.instance, static_cast<UINT>(id), buffer, size);
  if (length <= 0 && size > 0) buffer[0] = L'\0';
  return length;
}

int showMessage(HWND owner, const wchar_t* text, UINT buttons) {
  return MessageBoxW(owner, text, L"Orvane", buttons | MB_SETFOREGROUND);
}

int showTextMessage(HWND owner, int englishId) {
  wchar_t text[512];
  loadText(englishId, text, 512);
  return showMessage(owner, text, MB_OK);
}
