// The progress dialog of one tool run: starts the tool, shows the phase and
// the bars that its notifications report, asks for a stop through the stop
// file, and ends with the run's status.
#include "frontend/display_scale.h"
#include "frontend/front_state.h"
#include "frontend/path_text.h"
#include "frontend/resources/resource_ids.h"
#include "shared/protocol.h"

#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

enum { TOOL_WATCH_TIMER = 1, TOOL_WATCH_MILLISECONDS = 250 };
// the frame of the bars and the first bar, in client pixels at 96 DPI
enum { FRAME_LEFT = 20, FRAME_TOP = 50, FRAME_RIGHT = 321, FRAME_BOTTOM = 80 };
enum { BAR_LEFT = 21, BAR_TOP = 52, BAR_RIGHT = 23, BAR_BOTTOM = 78, BAR_PITCH = 3 };

static const COLORREF kBarColours[BAR_COLOUR_COUNT] = {
    RGB(200, 170, 130), RGB(130, 200, 170), RGB(170, 130, 200),
    RGB(200, 130, 170), RGB(170, 200, 130), RGB(130, 170, 200),
};

RECT barFrame(HWND dialog) {
  int dpi = dialogDpi(dialog);
  RECT frame = {scaleToDpi(FRAME_LEFT, dpi), scaleToDpi(FRAME_TOP, dpi) + runState.barsLowered,
                scaleToDpi(FRAME_RIGHT, dpi), scaleToDpi(FRAME_BOTTOM, dpi) + runState.barsLowered};
  return frame;
}

// The name of the file in hand under the phase, shortened in its middle to the label's width.
static void showFileName(HWND dialog) {
  const wchar_t* name = findLastBackslash(runState.source);
  SetDlgItemTextW(dialog, IDC_FILE_NAME, name != nullptr ? name + 1 : runState.source);
}

static RECT childRect(HWND dialog, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The label ends above the bars: cut to its text's height, or when even that
// reaches the frame (a system font that grows faster than the DPI), the bars
// go lower.
static void keepLabelAboveBars(HWND dialog) {
  runState.barsLowered = 0;
  HWND label = GetDlgItem(dialog, IDC_PHASE_LABEL);
  RECT rect = childRect(dialog, label);
  int frameTop = barFrame(dialog).top;
  if (rect.bottom <= frameTop) return;
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics;
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  int textBottom = rect.top + metrics.tmHeight;
  if (textBottom > frameTop) runState.barsLowered = textBottom - frameTop;
  SetWindowPos(label, nullptr, 0, 0, rect.right - rect.left, textBottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
}

// The frame is drawn in pixels while the template is in dialog units: the
// dialog is made as wide as the frame and its margins, so the bars stand in
// its middle, and the Cancel button and the dialog's foot go down with
// lowered bars.
static void makeRoomForBars(HWND dialog) {
  keepLabelAboveBars(dialog);
  RECT client;
  GetClientRect(dialog, &client);
  RECT frame = barFrame(dialog);
  int missing = frame.right + frame.left - client.right;
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  RECT button = childRect(dialog, cancel);
  int gap = scaleToDpi(FRAME_LEFT, dialogDpi(dialog)) / 2;
  int lower = frame.bottom + gap - button.top;
  // the frame stands in the middle: the client is as wide as the frame and its margins
  if (missing == 0 && lower <= 0) return;
  if (lower < 0) lower = 0;
  RECT outer;
  GetWindowRect(dialog, &outer);
  SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left + missing, outer.bottom - outer.top + lower,
               SWP_NOMOVE | SWP_NOZORDER);
  SetWindowPos(cancel, nullptr, button.left + missing / 2, button.top + lower, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The percentage ends where the frame ends, and the file's name runs up to it.
static void alignLabels(HWND dialog) {
  RECT frame = barFrame(dialog);
  HWND percent = GetDlgItem(dialog, IDC_PERCENT);
  RECT rect = childRect(dialog, percent);
  SetWindowPos(percent, nullptr, frame.right - (rect.right - rect.left), rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  int percentLeft = frame.right - (rect.right - rect.left);
  HWND phase = GetDlgItem(dialog, IDC_PHASE_LABEL);
  RECT phaseRect = childRect(dialog, phase);
  if (phaseRect.right > percentLeft) {
    SetWindowPos(phase, nullptr, 0, 0, percentLeft - phaseRect.left, phaseRect.bottom - phaseRect.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  }
  HWND name = GetDlgItem(dialog, IDC_FILE_NAME);
  rect = childRect(dialog, name);
  SetWindowPos(name, nullptr, 0, 0, frame.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
}

static void endRun(HWND dialog, int status) {
  if (runState.ended) return;
  runState.ended = true;
  KillTimer(dialog, TOOL_WATCH_TIMER);
  EndDialog(dialog, status);
}

// The tool runs in the run folder, where it finds the option file and the stop file.
static bool startTool(HWND dialog) {
  wchar_t tool[FOLDER_SIZE];
  if (!joinPath(tool, FOLDER_SIZE, frontState.programFolder, L"" ORVANE_TOOL_NAME ".exe")) return false;
  const wchar_t* backslash = findLastBackslash(runState.optionPath);
  wchar_t argument[FOLDER_SIZE + 2];
  swprintf(argument, FOLDER_SIZE + 2, L"/w%ls", backslash != nullptr ? backslash + 1 : runState.optionPath);

  SHELLEXECUTEINFOW start;
  memset(&start, 0, sizeof start);
  start.cbSize = sizeof start;
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  start.hwnd = dialog;
  start.lpFile = tool;
  start.lpParameters = argument;
  start.lpDirectory = frontState.runFolder;
  start.nShow = SW_HIDE;
  if (!ShellExecuteExW(&start) || start.hInstApp <= reinterpret_cast<HINSTANCE>(32)) return false;
  runState.toolProcess = start.hProcess;
  return start.hProcess != nullptr;
}

static void onInitDialog(HWND dialog) {
  noteDialogDpi(dialog);
  makeRoomForBars(dialog);
  alignLabels(dialog);
  centreOver(dialog, GetParent(dialog));
  showFileName(dialog);
  SetDlgItemTextW(dialog, IDC_PERCENT, L"0%");
  runState.progress = 0;
  runState.lastShown = 0;
  runState.progressWindow = dialog;
  runState.toolProcess = nullptr;
  runState.ended = false;
  if (runState.runCount > 0) {
    wchar_t caption[64];
    swprintf(caption, 64, L"%ls (%d/%d)", L"Orvane", runState.runIndex + 1, runState.runCount);
    SetWindowTextW(dialog, caption);
  }
  memcpy(runState.colours, kBarColours, sizeof kBarColours);
  memset(runState.marks, 0, sizeof runState.marks);
  runState.phaseText[0] = L'\0';
  if (!startTool(dialog)) {
    endRun(dialog, STATUS_ERROR);
    return;
  }
  // the tool may end without its final notification; the process handle tells
  SetTimer(dialog, TOOL_WATCH_TIMER, TOOL_WATCH_MILLISECONDS, nullptr);
  SetForegroundWindow(dialog);
}

static void requestStop() {
  wchar_t stopPath[FOLDER_SIZE];
  if (!joinPath(stopPath, FOLDER_SIZE, frontState.runFolder, L"" STOP_FILE_NAME)) return;
  HANDLE stop = CreateFileW(stopPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stop != INVALID_HANDLE_VALUE) CloseHandle(stop);
}

static void onProgress(HWND dialog, int value) {
  RECT frame = barFrame(dialog);
  if (value < 0) value = 0;
  if (value > 100) value = 100;
  runState.progress = value;
  if (value == runState.lastShown) return;
  SetDlgItemTextW(dialog, IDC_PHASE_LABEL, runState.phaseText);
  wchar_t percent[8];
  swprintf(percent, 8, L"%d%%", value);
  SetDlgItemTextW(dialog, IDC_PERCENT, percent);
  InvalidateRect(dialog, &frame, TRUE);
  runState.lastShown = value;
  // the tool's sends come one after the other and a paint waits for a queue
  // without them: the bars are drawn now, at most every 50 ms
  DWORD now = GetTickCount();
  if (now - runState.lastPainted >= 50) {
    runState.lastPainted = now;
    RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
}

static void onPhase(int phase) {
  int id = phase == PHASE_READING ? TXT_PHASE_READING
           : phase == PHASE_ANALYZING ? TXT_PHASE_ANALYZING
           : phase == PHASE_CREATING ? TXT_PHASE_CREATING : 0;
  if (id == 0) runState.phaseText[0] = L'\0';
  else loadText(id, runState.phaseText, sizeof runState.phaseText / sizeof runState.phaseText[0]);
}

static bool onCommand(HWND dialog, WPARAM wParam, LPARAM lParam) {
  int value = static_cast<int>(lParam);
  switch (LOWORD(wParam)) {
    case IDCANCEL: requestStop(); return true;
    case NOTIFY_PROGRESS: onProgress(dialog, value); return true;
    case NOTIFY_DONE: endRun(dialog, value); return true;
    case NOTIFY_MARK:
      if (value >= 0 && value < MARK_COUNT) runState.marks[value] = true;
      return true;
    case NOTIFY_PHASE: onPhase(value); return true;
    default: return false;
  }
}

static void paintBars(HWND dialog) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  RECT frame = barFrame(dialog);
  int dpi = dialogDpi(dialog);
  int lowered = runState.barsLowered;
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));

  HPEN framePen = CreatePen(PS_SOLID, 1, RGB(150, 150, 150));
  if (framePen != nullptr) SelectObject(dc, framePen);
  Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);

  HPEN pens[BAR_COLOUR_COUNT];
  HBRUSH brushes[BAR_COLOUR_COUNT];
  for (int k = 0; k < BAR_COLOUR_COUNT; ++k) {
    pens[k] = CreatePen(PS_SOLID, 0, runState.colours[k]);  // the thinnest at any DPI
    brushes[k] = CreateSolidBrush(runState.colours[k]);
  }
  int k = 0;
  if (pens[0] != nullptr) SelectObject(dc, pens[0]);
  if (brushes[0] != nullptr) SelectObject(dc, brushes[0]);
  for (int i = 0; i < runState.progress; ++i) {
    if (runState.marks[i]) {
      k = (k + 1) % BAR_COLOUR_COUNT;
      if (pens[k] != nullptr) SelectObject(dc, pens[k]);
      if (brushes[k] != nullptr) SelectObject(dc, brushes[k]);
    }
    Rectangle(dc, scaleToDpi(BAR_LEFT + BAR_PITCH * i, dpi), scaleToDpi(BAR_TOP, dpi) + lowered,
              scaleToDpi(BAR_RIGHT + BAR_PITCH * i, dpi), scaleToDpi(BAR_BOTTOM, dpi) + lowered);
  }

  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  if (framePen != nullptr) DeleteObject(framePen);
  for (int j = 0; j < BAR_COLOUR_COUNT; ++j) {
    if (pens[j] != nullptr) DeleteObject(pens[j]);
    if (brushes[j] != nullptr) DeleteObject(brushes[j]);
  }
  EndPaint(dialog, &paint);
}

static void onToolWatch(HWND dialog) {
  // notifications are synchronous sends, so a tool that has ended has had
  // its final one handled already if it sent one
  if (runState.toolProcess == nullptr || WaitForSingleObject(runState.toolProcess, 0) == WAIT_OBJECT_0) {
    endRun(dialog, STATUS_ERROR);
  }
}

static void onDestroy(HWND dialog) {
  releaseDialogScale(dialog);
  if (runState.toolProcess != nullptr) CloseHandle(runState.toolProcess);
  runState.toolProcess = nullptr;
}

INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: onInitDialog(dialog); return TRUE;
    case WM_COMMAND: return onCommand(dialog, wParam, lParam) ? TRUE : FALSE;
    case WM_PAINT: paintBars(dialog); return TRUE;
    case WM_TIMER:
      if (wParam == TOOL_WATCH_TIMER) onToolWatch(dialog);
      return TRUE;
    case WM_DPICHANGED:
      runState.barsLowered = MulDiv(runState.barsLowered, LOWORD(wParam), dialogDpi(dialog));
      return followDpiChange(dialog, wParam, lParam) ? TRUE : FALSE;
    case WM_DESTROY: onDestroy(dialog); return FALSE;
    default: return FALSE;
  }
}
