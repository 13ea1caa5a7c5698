// Builds a DROPFILES block like the shell does and posts it to the dialog.
#include "tests/frontend/drop_hook.h"

#include "frontend/display_scale.h"
#include "frontend/front_state.h"
#include "frontend/path_text.h"
#include "frontend/resources/resource_ids.h"
#include "shared/protocol.h"
#include "tests/frontend/layout_check.h"

#include <commctrl.h>
#include <shlobj.h>
#include <string.h>

// Turns test messages into what the dialog would meet in real use, such as a posted drop or a DPI
// change, and answers questions about its state. handleTestMessage picks the case and puts the
// answer in DWLP_MSGRESULT; FALSE leaves a message to the rest of the dialog procedure. One
// setting outlives its message: the delay stored there is applied later by delayTestNotification.
static void postDrop(HWND dialog, const void* paths, size_t size) {
  // The 4 zeroed bytes after the paths are room for two UTF-16 terminators, so the list ends with
  // an empty name even when the given data does not.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + size + 4);
  if (block == nullptr) return;
  DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(block));
  // An offset from the start of the block, not a pointer.
  drop->pFiles = sizeof(DROPFILES);
  drop->pt.x = 10;
  drop->pt.y = 10;
  drop->fNC = FALSE;
  drop->fWide = TRUE;  // UTF-16 names, as the shell gives them
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), paths, size);
  GlobalUnlock(block);
  // Posted, not sent, so the sender of WM_COPYDATA does not wait for the drop to be handled. The
  // block is read after this function returns, so it must not be freed here.
  PostMessageA(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

static DWORD progressDelayMs = 0;

void delayTestNotification(WPARAM wParam) {
  if (progressDelayMs != 0 && LOWORD(wParam) == NOTIFY_PROGRESS) Sleep(progressDelayMs);
}

// Both functions are looked up at run time because older systems lack them; -1 then stands for
// unknown.
static int dpiAwareness() {
  typedef HANDLE(WINAPI * ThreadContext)();
  typedef int(WINAPI * AwarenessOf)(HANDLE);
  HMODULE user = GetModuleHandleA("user32.dll");
  ThreadContext context = reinterpret_cast<ThreadContext>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetThreadDpiAwarenessContext")));
  AwarenessOf awareness = reinterpret_cast<AwarenessOf>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
  return context != nullptr && awareness != nullptr ? awareness(context()) : -1;
}

// 6 when the dialog's buttons are those of the common controls 6 (only they
// answer BCM_GETIDEALSIZE), else 5.
static int commonControlsVersion(HWND dialog) {
  SIZE ideal = {0, 0};
  HWND button = GetDlgItem(dialog, IDC_ROTATE);
  return button != nullptr && SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) ? 6 : 5;
}

INT_PTR handleTestMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TEST_SLOW_PROGRESS) {
    progressDelayMs = static_cast<DWORD>(wParam);
    // A dialog procedure's return value only says that the message was handled; the sender gets
    // the answer from DWLP_MSGRESULT.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->dwData != TEST_DROP_TAG) return FALSE;
    postDrop(dialog, data->lpData, data->cbData);
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  if (message == TEST_MENU_STATE) {
    UINT state = GetMenuState(frontState.menu, static_cast<UINT>(wParam), MF_BYCOMMAND);
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, static_cast<LONG_PTR>(state));
    return TRUE;
  }
  if (message == TEST_MESSAGE_STYLE) {
    extern UINT testMessageStyle;
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, static_cast<LONG_PTR>(testMessageStyle));
    return TRUE;
  }
  if (message == TEST_MANIFEST_STATE) {
    // Awareness 2 with version 6 answers 2 * 256 + 6 = 518; an unknown awareness gives -256 + 6 =
    // -250.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, dpiAwareness() * 256 + commonControlsVersion(dialog));
    return TRUE;
  }
  if (message == TEST_DPI_CHANGE) {
    HWND target = wParam != 0 ? reinterpret_cast<HWND>(wParam) : dialog;
    int dpi = static_cast<int>(lParam);
    RECT proposed;
    GetWindowRect(target, &proposed);
    // Left and top stay and the size is scaled: 400 wide at dpi 144 becomes 600.
    proposed.right = proposed.left + MulDiv(proposed.right - proposed.left, dpi, 96);
    proposed.bottom = proposed.top + MulDiv(proposed.bottom - proposed.top, dpi, 96);
    SendMessageW(target, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&proposed));
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  if (message == TEST_LAYOUT_CHECK) {
    HWND target = wParam != 0 ? reinterpret_cast<HWND>(wParam) : dialog;
    wchar_t path[FOLDER_SIZE];
    FILE* report = joinPath(path, FOLDER_SIZE, frontState.programFolder, L"layout.txt") ? _wfopen(path, L"w") : nullptr;
    // Stays -1 when the path does not fit or the report cannot be opened, so that 0 always means a
    // finished check.
    LONG_PTR problems = -1;
    if (report != nullptr) {
      RECT frame = barFrame(target);
      // Only a dialog other than the main one has its bar checked as a drawn rectangle.
      problems = checkDialogLayout(target, target != dialog ? &frame : nullptr, report);
      fclose(report);
    }
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, problems);
    return TRUE;
  }
  return FALSE;
}
