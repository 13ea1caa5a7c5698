// Single runs and drop runs: the option file, one progress dialog per tool
// run, the clean-up after it, and the message for the outcome.
#include "frontend/front_state.h"
#include "frontend/path_display.h"
#include "frontend/path_text.h"
#include "frontend/resources/resource_ids.h"
#include "shared/protocol.h"

#include <stdio.h>
#include <string.h>

static int outcomeRow(int status) {
  switch (status) {
    case STATUS_COMPLETED: return ROW_COMPLETED;
    case STATUS_BAD_PARAMETER: return ROW_BAD_PARAMETER;
    case STATUS_NO_OPTION_FILE: return ROW_NO_OPTION_FILE;
    case STATUS_NO_SOURCE: return ROW_NO_SOURCE;
    case STATUS_NO_FOLDER: return ROW_NO_FOLDER;
    case STATUS_BAD_ANGLE: return ROW_BAD_ANGLE;
    case STATUS_ENCRYPTED: return ROW_ENCRYPTED;
    case STATUS_CANT_READ: return ROW_CANT_READ;
    case STATUS_CANT_WRITE: return ROW_CANT_WRITE;
    case STATUS_ERROR: return ROW_ERROR;
    case STATUS_NOT_PDF: return ROW_NOT_PDF;
    case STATUS_NO_TOOL: return ROW_NO_TOOL;
    case STATUS_BREAK: return ROW_BREAK;
    case STATUS_SIGNED: return ROW_SIGNED;
    default: return -1;
  }
}

int showOutcome(HWND owner, int status, bool dropRun) {
  int row = outcomeRow(status);
  int id = row < 0 ? TXT_ERROR : (dropRun ? TXT_DROP_BASE : TXT_SINGLE_BASE) + row;
  return showTextMessage(owner, id);
}

static bool toolPath(char* path) {
  return joinPath(path, FRONT_PATH_SIZE, frontState.programFolder, ORVANE_TOOL_NAME ".exe");
}

static bool canRead(const char* path) {
  FILE* stream = fopen(path, "rb");
  if (stream == nullptr) return false;
  fclose(stream);
  return true;
}

// A path longer than the ANSI calls take is opened in its "\\?\" form, so a
// long name of an existing file is not reported missing.
static bool canReadSource(const char* path) {
  if (strlen(path) < MAX_PATH) return canRead(path);
  static wchar_t wide[LONG_PATH_CHARS + 1];
  static wchar_t full[LONG_PATH_CHARS + 8];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, LONG_PATH_CHARS + 1) == 0) return false;
  bool prefixed = wcsncmp(wide, L"\\\\?\\", 4) == 0;
  const DWORD room = LONG_PATH_CHARS;
  DWORD length = GetFullPathNameW(wide, room, full + 4, nullptr);
  if (length == 0 || length >= room) return false;
  if (prefixed) {
    memmove(full, full + 4, (length + 1) * sizeof(wchar_t));
  } else if (full[4] == L'\\' && full[5] == L'\\') {
    // \\server\share\... becomes \\?\UNC\server\share\...
    memmove(full + 8, full + 6, (length - 1) * sizeof(wchar_t));
    memcpy(full, L"\\\\?\\UNC\\", 8 * sizeof(wchar_t));
  } else {
    memcpy(full, L"\\\\?\\", 4 * sizeof(wchar_t));
  }
  HANDLE file = CreateFileW(full, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

static bool buildOptionPath(HWND mainWindow) {
  char name[32];
  snprintf(name, sizeof name, "%d-" "TMP", static_cast<int>(reinterpret_cast<INT_PTR>(mainWindow)));
  return joinPath(runState.optionPath, sizeof runState.optionPath, frontState.programFolder, name);
}

static int readPageBox(HWND dialog, int id) {
  char text[64];
  GetDlgItemTextA(dialog, id, text, sizeof text);
  int page = readDecimal(text);
  return page < 0 ? 0 : page;
}

// Writes the option file for one source; quotedPage gives the page switch in
// double quotes as a drop run writes it. False when the file can't be written.
static bool writeOptionFile(const char* source, int* first, int* last, bool quotedPage) {
  FILE* stream = fopen(runState.optionPath, "w");
  if (stream == nullptr) return false;
  fprintf(stream, "\"%s\"\n", source);
  char pages[48];
  if (formatPageSwitch(pages, sizeof pages, first, last)) {
    fprintf(stream, quotedPage ? "\"%s\"\n" : "%s\n", pages);
  }
  fprintf(stream, "/r%d\n", frontState.angle);
  bool written = ferror(stream) == 0;
  return fclose(stream) == 0 && written;
}

static int runProgressDialog(HWND mainWindow) {
  INT_PTR result = DialogBoxParamW(frontState.instance, frontState.japanese ? L"THDDLG" : L"THDDLGE",
                                   mainWindow, progressDialogProc, 0);
  return result == -1 ? STATUS_ERROR : static_cast<int>(result);
}

static void removeRunFiles() {
  DeleteFileA(runState.optionPath);
  char stopPath[FRONT_PATH_SIZE];
  if (joinPath(stopPath, sizeof stopPath, frontState.programFolder, STOP_FILE_NAME)) DeleteFileA(stopPath);
}

bool runIsActive() { return runState.active; }

namespace {
// marks a run as going on for as long as it lives
struct ActiveRun {
  ActiveRun() { runState.active = true; }
  ~ActiveRun() { runState.active = false; }
};
}  // namespace

// Reads the file box, whose text limit fits the buffer, so nothing is cut.
static const char* readFileBox(HWND mainWindow) {
  static char source[LONG_PATH_SIZE];
  GetDlgItemTextA(mainWindow, IDC_FILE_BOX, source, sizeof source);
  return source;
}

// "Can't Find PDF File" and the path, shortened in the middle to fit the screen.
static void showMissingSource(HWND mainWindow) {
  static wchar_t path[LONG_PATH_CHARS + 1];
  GetDlgItemTextW(mainWindow, IDC_FILE_BOX, path, LONG_PATH_CHARS + 1);
  wchar_t text[1024];
  int length = loadText(TXT_CANT_FIND_PDF, text, 256);
  if (length < 0) length = 0;
  shortenPathForMessage(mainWindow, path, text + length, sizeof text / sizeof text[0] - static_cast<size_t>(length));
  showMessage(mainWindow, text, MB_OK);
}

void runSingleFile(HWND mainWindow) {
  ActiveRun active;
  const char* source = readFileBox(mainWindow);
  if (source[0] == '\0') return;
  if (!canReadSource(source)) {
    showMissingSource(mainWindow);
    return;
  }
  int first = readPageBox(mainWindow, IDC_FIRST_PAGE);
  int last = readPageBox(mainWindow, IDC_LAST_PAGE);
  char tool[FRONT_PATH_SIZE];
  if (!toolPath(tool) || !canRead(tool)) {
    showTextMessage(mainWindow, TXT_CANT_FIND_TOOL);
    return;
  }
  source = readFileBox(mainWindow);
  if (!buildOptionPath(mainWindow) || !writeOptionFile(source, &first, &last, false)) {
    DeleteFileA(runState.optionPath);
    showTextMessage(mainWindow, TXT_ERROR);
    return;
  }
  runState.runIndex = -1;
  runState.runCount = -1;
  int status = runProgressDialog(mainWindow);
  removeRunFiles();
  showOutcome(mainWindow, status, false);
}

void runDroppedFiles(HWND mainWindow, HDROP drop) {
  ActiveRun active;
  UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  buildOptionPath(mainWindow);
  int first = readPageBox(mainWindow, IDC_FIRST_PAGE);
  int last = readPageBox(mainWindow, IDC_LAST_PAGE);
  if (count > 1 && (first > 0 || last > 0)) {
    wchar_t question[256];
    loadText(TXT_PAGE_RANGE_ALL, question, 256);
    if (showMessage(mainWindow, question, MB_OKCANCEL) != IDOK) {
      DragFinish(drop);
      return;
    }
  }

  int status = STATUS_COMPLETED;
  for (UINT i = 0; i < count; ++i) {
    char tool[FRONT_PATH_SIZE];
    if (!toolPath(tool) || !canRead(tool)) {
      status = STATUS_NO_TOOL;
      break;
    }
    static char source[LONG_PATH_SIZE];
    if (DragQueryFileA(drop, i, nullptr, 0) >= LONG_PATH_SIZE) {
      // a cut name would name another file
      if (status == STATUS_COMPLETED) status = STATUS_ERROR;
      continue;
    }
    DragQueryFileA(drop, i, source, LONG_PATH_SIZE);
    if (!hasPdfExtension(source)) {
      if (status == STATUS_COMPLETED) status = STATUS_NOT_PDF;
      continue;
    }
    if (runState.optionPath[0] == '\0' || !writeOptionFile(source, &first, &last, true)) {
      DeleteFileA(runState.optionPath);
      status = STATUS_NO_OPTION_WRITE;
      break;
    }
    runState.runIndex = static_cast<int>(i);
    runState.runCount = static_cast<int>(count);
    int result = runProgressDialog(mainWindow);
    removeRunFiles();
    if (result == STATUS_BREAK) {
      status = STATUS_BREAK;
      break;
    }
    if (status == STATUS_COMPLETED && result != STATUS_COMPLETED) status = result;
  }
  showOutcome(mainWindow, status, true);
  DragFinish(drop);
}

void forwardNotification(WPARAM wParam, LPARAM lParam) {
  if (runState.progressWindow != nullptr) SendMessageA(runState.progressWindow, WM_COMMAND, wParam, lParam);
}
