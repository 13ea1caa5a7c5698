// DPI of the windows and the dialogs' answer to a change of it. The calls of
// newer systems are looked up at run time, so the program still starts on
// the systems before them.
#include "frontend/display_scale.h"

namespace {

// Keeps the DPI a dialog is laid out for, and the font made for it, as properties of the window
// itself, so dialogs need no shared table. The DPI has to be noted when the dialog is initialised,
// because a later change scales by the ratio of the noted value to the new one and then serves as
// the noted value for the next change. The properties and the font last until releaseDialogScale
// takes them away.
const char kDpiProperty[] = "OrvaneDpi";
const char kFontProperty[] = "OrvaneFont";

// Gives null for a function the running system doesn't export, so each caller tests the result
// before calling it.
FARPROC user32Function(const char* name) { return GetProcAddress(GetModuleHandleA("user32.dll"), name); }

// True when the thread is per-monitor aware of the second version, whose
// dialogs the system rescales itself.
bool systemScalesDialogs() {
  typedef HANDLE(WINAPI * ThreadContext)();
  typedef BOOL(WINAPI * ContextsEqual)(HANDLE, HANDLE);
  ThreadContext threadContext =
      reinterpret_cast<ThreadContext>(reinterpret_cast<void*>(user32Function("GetThreadDpiAwarenessContext")));
  ContextsEqual equal =
      reinterpret_cast<ContextsEqual>(reinterpret_cast<void*>(user32Function("AreDpiAwarenessContextsEqual")));
  if (threadContext == nullptr || equal == nullptr) return false;
  HANDLE perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
  // Awareness contexts are opaque handles, which have to be compared by this function and not with
  // ==.
  return equal(threadContext(), perMonitorV2) != FALSE;
}

struct ScaleChange {
  int from, to;
  HWND dialog;
};

BOOL CALLBACK scaleChild(HWND child, LPARAM parameter) {
  const ScaleChange* change = reinterpret_cast<const ScaleChange*>(parameter);
  // EnumChildWindows also visits the children of controls. Those are placed relative to their own
  // parent, so scaling them by the dialog's coordinates would misplace them.
  if (GetParent(child) != change->dialog) return TRUE;
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, change->dialog, reinterpret_cast<POINT*>(&rect), 2);
  // Position and size are each rounded by MulDiv: from 96 to 144 DPI, a control at 10 with width
  // 75 goes to 15 with width 113.
  MoveWindow(child, MulDiv(rect.left, change->to, change->from), MulDiv(rect.top, change->to, change->from),
             MulDiv(rect.right - rect.left, change->to, change->from),
             MulDiv(rect.bottom - rect.top, change->to, change->from), TRUE);
  return TRUE;
}

void scaleFont(HWND dialog, int from, int to) {
  HFONT current = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  if (current == nullptr) current = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));  // a template without a font
  LOGFONTW face;
  if (current == nullptr || GetObjectW(current, sizeof face, &face) == 0) return;
  // The sign is kept, so a height of -12 becomes -18 from 96 to 144 DPI; a width of 0 stays 0 and
  // leaves the choice to the system.
  face.lfHeight = MulDiv(face.lfHeight, to, from);
  face.lfWidth = MulDiv(face.lfWidth, to, from);
  HFONT scaled = CreateFontIndirectW(&face);
  if (scaled == nullptr) return;
  SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(scaled), FALSE);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(scaled), TRUE);
  }
  // WM_SETFONT does not hand over ownership, so the font is remembered here for deletion. The
  // previous one goes only after all controls have the new one; at the first change there is none,
  // and the template's font is left alone.
  HFONT made = static_cast<HFONT>(GetPropA(dialog, kFontProperty));
  SetPropA(dialog, kFontProperty, scaled);
  if (made != nullptr) DeleteObject(made);  // the one this replaces, no longer used
}

}  // namespace

int windowDpi(HWND window) {
  typedef UINT(WINAPI * DpiForWindow)(HWND);
  DpiForWindow dpiForWindow = reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(user32Function("GetDpiForWindow")));
  if (dpiForWindow != nullptr && window != nullptr) {
    UINT dpi = dpiForWindow(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : BASE_DPI;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : BASE_DPI;
}

int scaleToDpi(int value, int dpi) { return MulDiv(value, dpi, BASE_DPI); }

void noteDialogDpi(HWND dialog) {
  SetPropA(dialog, kDpiProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(windowDpi(dialog))));
}

int dialogDpi(HWND dialog) {
  int noted = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(dialog, kDpiProperty)));
  return noted > 0 ? noted : windowDpi(dialog);
}

bool followDpiChange(HWND dialog, WPARAM wParam, LPARAM lParam) {
  int from = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(dialog, kDpiProperty)));
  int to = LOWORD(wParam);
  // Stored even when the system does the scaling, since dialogDpi answers from it. The old value
  // has to be read before this.
  SetPropA(dialog, kDpiProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(to)));
  if (systemScalesDialogs()) {
    InvalidateRect(dialog, nullptr, TRUE);  // the bars are drawn at the new DPI
    // The dialog procedure passes this on as FALSE, which leaves the message to the system's own
    // handling.
    return false;
  }
  // from is 0 when no DPI was noted; there is no ratio then, and only the frame changes.
  if (from > 0 && to > 0 && from != to) {
    ScaleChange change{from, to, dialog};
    scaleFont(dialog, from, to);
    EnumChildWindows(dialog, scaleChild, reinterpret_cast<LPARAM>(&change));
  }
  const RECT* proposed = reinterpret_cast<const RECT*>(lParam);
  SetWindowPos(dialog, nullptr, proposed->left, proposed->top, proposed->right - proposed->left,
               proposed->bottom - proposed->top, SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return true;
}

void releaseDialogScale(HWND dialog) {
  RemovePropA(dialog, kDpiProperty);
  // Removing the property returns its value, so a second call finds null and deletes nothing
  // twice.
  HFONT made = static_cast<HFONT>(RemovePropA(dialog, kFontProperty));
  if (made != nullptr) DeleteObject(made);
}
