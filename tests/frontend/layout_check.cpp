// Measures every control of a dialog against its own text and against the
// other controls.
#include "tests/frontend/layout_check.h"

#include <string.h>

namespace {

// Collects the visible children of a dialog into a fixed table, adds the rectangle the dialog
// paints itself, then reports each entry with its faults. checkDialogLayout drives it all: kindOf
// sorts a control by window class and style, and neededSize uses that word to choose how much room
// the text needs. Rectangles are brought into client coordinates first, so one set of numbers
// serves the bounds, size and overlap tests.
enum { MAX_CONTROLS = 64 };

struct Control {
  // Null for the drawn rectangle, which has no window and so no text to measure.
  HWND window;
  int id;
  RECT rect;  // in the dialog's client coordinates
  wchar_t text[256];
  char kind[16];
};

int windowDpi(HWND window) {
  typedef UINT(WINAPI * DpiForWindow)(HWND);
  // Looked up once and kept; where the system lacks the function, the DPI of the screen is used
  // for every window.
  static DpiForWindow dpiForWindow = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (dpiForWindow != nullptr) return static_cast<int>(dpiForWindow(window));
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The text as drawn: "&x" underlines x, "&&" is one ampersand.
void stripMnemonics(const wchar_t* text, wchar_t* out, size_t size) {
  size_t used = 0;
  for (const wchar_t* p = text; *p != L'\0' && used + 1 < size; ++p) {
    // Skipping one ampersand and copying what follows handles both forms: "R&otate" gives "Rotate"
    // and "A && B" gives "A & B". An ampersand at the very end is kept.
    if (*p == L'&' && p[1] != L'\0') ++p;
    out[used++] = *p;
  }
  out[used] = L'\0';
}

const char* kindOf(HWND window) {
  char className[32];
  GetClassNameA(window, className, sizeof className);
  if (lstrcmpiA(className, "Static") == 0) return "label";
  if (lstrcmpiA(className, "Edit") == 0) return "edit";
  if (lstrcmpiA(className, "Button") != 0) return "other";
  // The button type is a number in the low style bits, not a set of flags, so it is masked out and
  // compared whole.
  LONG style = GetWindowLongA(window, GWL_STYLE) & BS_TYPEMASK;
  if (style == BS_AUTORADIOBUTTON || style == BS_RADIOBUTTON) return "radio";
  if (style == BS_AUTOCHECKBOX || style == BS_CHECKBOX) return "check";
  return "push";
}

// Width and height that the control needs for its text on one line.
SIZE neededSize(const Control& control, int dpi) {
  SIZE need = {0, 0};
  if (control.window == nullptr) return need;
  HDC dc = GetDC(control.window);
  // Null means the control uses the system font, which a fresh device context already has
  // selected.
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control.window, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  wchar_t shown[256];
  stripMnemonics(control.text, shown, 256);
  SIZE text = {0, 0};
  GetTextExtentPoint32W(dc, shown, lstrlenW(shown), &text);
  TEXTMETRICW metrics;
  GetTextMetricsW(dc, &metrics);
  // The control's font must be out of the device context before that is released.
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(control.window, dc);

  // Two pixels at 96 DPI, 3 at 144. A push button then needs 12 pixels beyond its text in width
  // and 6 in height.
  int edge = MulDiv(2, dpi, 96);
  if (strcmp(control.kind, "label") == 0) {
    need.cx = text.cx;
    need.cy = metrics.tmHeight;
  } else if (strcmp(control.kind, "edit") == 0) {
    // An edit field can scroll its text, so only its height is checked.
    need.cx = 0;
    need.cy = metrics.tmHeight + 2 * edge;
  } else if (strcmp(control.kind, "radio") == 0 || strcmp(control.kind, "check") == 0) {
    // the box or circle, the gap before the text, the text
    need.cx = MulDiv(13, dpi, 96) + MulDiv(4, dpi, 96) + text.cx;
    need.cy = metrics.tmHeight;
  } else if (strcmp(control.kind, "push") == 0) {
    need.cx = text.cx + 4 * edge;
    need.cy = metrics.tmHeight + 2 * edge;
  }
  // Kinds without a rule above keep 0 by 0 and can never be reported as cut.
  return need;
}

void printControl(FILE* report, const Control& control) {
  char text[512];
  WideCharToMultiByte(CP_UTF8, 0, control.text, -1, text, sizeof text, nullptr, nullptr);
  // No newline here: the caller appends its findings to the same line and ends it.
  fprintf(report, "%-5s %5d \"%s\" at %ld,%ld size %ldx%ld", control.kind, control.id, text,
          static_cast<long>(control.rect.left), static_cast<long>(control.rect.top),
          static_cast<long>(control.rect.right - control.rect.left),
          static_cast<long>(control.rect.bottom - control.rect.top));
}

}  // namespace

int checkDialogLayout(HWND dialog, const RECT* drawn, FILE* report) {
  // Static storage is refilled from the first entry at each call, so two checks must not run at
  // the same time.
  static Control controls[MAX_CONTROLS];
  int count = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr && count < MAX_CONTROLS;
       child = GetWindow(child, GW_HWNDNEXT)) {
    // A child of a hidden dialog counts as invisible too, so the dialog must be on screen to be
    // checked.
    if (!IsWindowVisible(child)) continue;
    Control& control = controls[count++];
    control.window = child;
    control.id = GetDlgCtrlID(child);
    GetWindowRect(child, &control.rect);
    // Two points are the corners of the rectangle, converted in place from screen to client
    // coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&control.rect), 2);
    GetWindowTextW(child, control.text, 256);
    strcpy(control.kind, kindOf(child));
  }
  if (drawn != nullptr && count < MAX_CONTROLS) {
    Control& control = controls[count++];
    control.window = nullptr;
    control.id = 0;
    control.rect = *drawn;
    control.text[0] = L'\0';
    strcpy(control.kind, "drawn");
  }
  RECT client;
  GetClientRect(dialog, &client);
  int dpi = windowDpi(dialog);
  fprintf(report, "dpi %d client %ldx%ld controls %d\n", dpi, static_cast<long>(client.right),
          static_cast<long>(client.bottom), count);

  int problems = 0;
  for (int i = 0; i < count; ++i) {
    const Control& control = controls[i];
    printControl(report, control);
    const RECT& r = control.rect;
    // Right and bottom are exclusive, so a control that ends exactly at the client edge is inside.
    if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom) {
      fprintf(report, "  OUTSIDE the client area");
      ++problems;
    }
    SIZE need = neededSize(control, dpi);
    if (need.cx > r.right - r.left || need.cy > r.bottom - r.top) {
      fprintf(report, "  CUT: needs %ldx%ld", static_cast<long>(need.cx), static_cast<long>(need.cy));
      ++problems;
    }
    for (int j = 0; j < count; ++j) {
      RECT common;
      // Rectangles that merely touch have no common area. An overlapping pair is met from both
      // sides, so it appears on both lines and adds 2 to the count.
      if (j != i && IntersectRect(&common, &r, &controls[j].rect)) {
        fprintf(report, "  OVERLAPS %d", controls[j].id);
        ++problems;
      }
    }
    fprintf(report, "\n");
  }
  fprintf(report, "problems %d\n", problems);
  return problems;
}
