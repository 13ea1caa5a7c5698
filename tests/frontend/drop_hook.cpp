// Builds a DROPFILES block like the shell does and posts it to the dialog.
#include "tests/frontend/drop_hook.h"

#include "frontend/front_state.h"
#include "shared/protocol.h"

#include <shlobj.h>
#include <string.h>

static void postDrop(HWND dialog, const char* paths, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + size + 2);
  if (block == nullptr) return;
  DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt.x = 10;
  drop->pt.y = 10;
  drop->fNC = FALSE;
  drop->fWide = FALSE;
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), paths, size);
  GlobalUnlock(block);
  PostMessageA(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

static DWORD progressDelayMs = 0;

void delayTestNotification(WPARAM wParam) {
  if (progressDelayMs != 0 && LOWORD(wParam) == NOTIFY_PROGRESS) Sleep(progressDelayMs);
}

INT_PTR handleTestMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TEST_SLOW_PROGRESS) {
    progressDelayMs = static_cast<DWORD>(wParam);
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->dwData != TEST_DROP_TAG) return FALSE;
    postDrop(dialog, static_cast<const char*>(data->lpData), data->cbData);
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  if (message == TEST_MENU_STATE) {
    UINT state = GetMenuState(frontState.menu, static_cast<UINT>(wParam), MF_BYCOMMAND);
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, static_cast<LONG_PTR>(state));
    return TRUE;
  }
  return FALSE;
}
