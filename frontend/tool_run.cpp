// Single runs and drop runs: the checks before a run, the option file, one
// progress dialog per tool run, the clean-up after it, and the messages for
// the outcome.
#include "frontend/front_state.h"
#include "frontend/path_display.h"
#include "frontend/path_text.h"
#include "frontend/resources/resource_ids.h"
#include "shared/protocol.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

struct Outcome {
  int row;
  UINT icon;
};

Outcome outcomeOf(int status) {
  switch (status) {
    case STATUS_COMPLETED: return {ROW_COMPLETED, MB_ICONINFORMATION};
    case STATUS_BAD_PARAMETER: return {ROW_BAD_PARAMETER, MB_ICONERROR};
    case STATUS_NO_OPTION_FILE: return {ROW_NO_OPTION_FILE, MB_ICONERROR};
    case STATUS_NO_SOURCE: return {ROW_NO_SOURCE, MB_ICONWARNING};
    case STATUS_NO_FOLDER: return {ROW_NO_FOLDER, MB_ICONWARNING};
    case STATUS_BAD_ANGLE: return {ROW_BAD_ANGLE, MB_ICONERROR};
    case STATUS_ENCRYPTED: return {ROW_ENCRYPTED, MB_ICONWARNING};
    case STATUS_CANT_READ: return {ROW_CANT_READ, MB_ICONERROR};
    case STATUS_CANT_WRITE: return {ROW_CANT_WRITE, MB_ICONERROR};
    case STATUS_ERROR: return {ROW_ERROR, MB_ICONERROR};
    case STATUS_NOT_PDF: return {ROW_NOT_PDF, MB_ICONWARNING};
    case STATUS_NO_TOOL: return {ROW_NO_TOOL, MB_ICONERROR};
    case STATUS_BREAK: return {ROW_BREAK, MB_ICONINFORMATION};
    case STATUS_SIGNED: return {ROW_SIGNED, MB_ICONWARNING};
    default: return {-1, MB_ICONERROR};
  }
}

int outcomeText(int status, bool dropRun) {
  int row = outcomeOf(status).row;
  return row < 0 ? TXT_ERROR : (dropRun ? TXT_DROP_BASE : TXT_SINGLE_BASE) + row;
}

// text + the path shortened in the middle to fit the screen
void appendPath(HWND owner, wchar_t* text, size_t size, const wchar_t* path) {
  size_t used = wcslen(text);
  if (used + 1 < size) shortenPathForMessage(owner, path, text + used, size - used);
}

bool toolPath(wchar_t* path) { return joinPath(path, FOLDER_SIZE, frontState.programFolder, L"" ORVANE_TOOL_NAME ".exe"); }

bool canRead(const wchar_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// A path longer than the plain calls take is opened in its "\\?\" form, so a
// long name of an existing file is not reported missing.
bool canReadSource(const wchar_t* path) {
  if (wcslen(path) < MAX_PATH) return canRead(path);
  static wchar_t full[LONG_PATH_CHARS + 8];
  bool prefixed = wcsncmp(path, L"\\\\?\\", 4) == 0;
  const DWORD room = LONG_PATH_CHARS;
  DWORD length = GetFullPathNameW(path, room, full + 4, nullptr);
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
  return canRead(full);
}

// Whether the file begins as a PDF does ("%PDF" in its first kilobyte), so a
// failed run of some other file can say what it is.
bool looksLikePdf(const wchar_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;  // unreadable: the tool's own status says more
  char head[1024];
  DWORD got = 0;
  bool read = ReadFile(file, head, sizeof head, &got, nullptr) != 0;
  CloseHandle(file);
  if (!read) return true;
  for (DWORD i = 0; i + 4 <= got; ++i)
    if (memcmp(head + i, "%PDF", 4) == 0) return true;
  return false;
}

long long fileSize(const wchar_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The text of a failed file's status, or of what that status means for it:
// a file that is no PDF, or one the 32-bit build can't hold.
int failureText(int status, const wchar_t* source, bool dropRun) {
  if (status == STATUS_COMPLETED || status == STATUS_BREAK || status == STATUS_NOT_PDF) {
    return outcomeText(status, dropRun);
  }
  if (!looksLikePdf(source)) return TXT_NOT_A_PDF;
  // the 32-bit programs map the source into an address space of about 2 GB
  if (sizeof(void*) == 4 && status == STATUS_ERROR && fileSize(source) >= (1LL << 30)) return TXT_TOO_LARGE_FOR_32;
  return outcomeText(status, dropRun);
}

void buildOptionPath(HWND mainWindow) {
  wchar_t name[32];
  swprintf(name, 32, L"%d-" L"TMP", static_cast<int>(reinterpret_cast<INT_PTR>(mainWindow)));
  if (!joinPath(runState.optionPath, FOLDER_SIZE, frontState.runFolder, name)) runState.optionPath[0] = L'\0';
}

// A page box: digits only (the box takes no other character); empty is 0.
int readPageBox(HWND dialog, int id) {
  char text[32];
  GetDlgItemTextA(dialog, id, text, sizeof text);
  int page = readDecimal(text);
  return page < 0 ? 0 : page;
}

void writeUtf8(FILE* stream, const wchar_t* text) {
  static char bytes[3 * LONG_PATH_SIZE];
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr) > 0) fputs(bytes, stream);
}

// The pages of one parity within first..last, listed ("/p3,5,7"); a range
// open at its end is listed up to this page, beyond what documents have.
const int kLastListedPage = 100000;

void writeParityList(FILE* stream, int parity, int first, int last) {
  if (last == 0 || last > kLastListedPage) last = kLastListedPage;
  int page = first < 1 ? 1 : first;
  if (page % 2 != parity % 2) ++page;
  fputs("/p", stream);
  bool any = false;
  for (; page <= last; page += 2) {
    fprintf(stream, any ? ",%d" : "%d", page);
    any = true;
  }
  if (!any) fputs("0", stream);  // no such page: a list that chooses nothing
  fputs("\n", stream);
}

struct RunOptions {
  const wchar_t* source;
  int first, last;
  bool quotedPage;      // a drop run writes its page switch in quotes
  bool keepEncryption;  // /e: an encrypted file is rotated keeping its encryption
};

// Writes the option file for one source, in UTF-8 that every name survives.
// False when the file can't be written.
bool writeOptionFile(const RunOptions& run) {
  FILE* stream = _wfopen(runState.optionPath, L"w");
  if (stream == nullptr) return false;
  fputs("\xEF\xBB\xBF\"", stream);
  writeUtf8(stream, run.source);
  fputs("\"\n", stream);
  int first = run.first, last = run.last;
  char pages[48];
  bool ranged = formatPageSwitch(pages, sizeof pages, &first, &last);
  int choice = frontState.pageChoice;
  if (choice == PAGES_ODD || choice == PAGES_EVEN) {
    if (ranged) writeParityList(stream, choice == PAGES_ODD ? 1 : 0, first, last);
    else fputs(choice == PAGES_ODD ? "/podd\n" : "/peven\n", stream);
  } else if (choice == PAGES_LANDSCAPE) {
    // the range keeps the pages of it that are shown wider than tall
    if (ranged) fprintf(stream, run.quotedPage ? "\"%s:landscape\"\n" : "%s:landscape\n", pages);
    else fputs("/plandscape\n", stream);
  } else if (ranged) {
    fprintf(stream, run.quotedPage ? "\"%s\"\n" : "%s\n", pages);
  }
  if (frontState.angle == ANGLE_UPRIGHT) fputs("/u\n", stream);
  else fprintf(stream, "/r%d\n", frontState.angle);
  if (run.keepEncryption) fputs("/e\n", stream);
  bool written = ferror(stream) == 0;
  return fclose(stream) == 0 && written;
}

int runProgressDialog(HWND mainWindow) {
  INT_PTR result = DialogBoxParamW(frontState.instance, frontState.japanese ? L"THDDLG" : L"THDDLGE", mainWindow,
                                   progressDialogProc, 0);
  return result == -1 ? STATUS_ERROR : static_cast<int>(result);
}

void removeRunFiles() {
  DeleteFileW(runState.optionPath);
  wchar_t stopPath[FOLDER_SIZE];
  if (joinPath(stopPath, FOLDER_SIZE, frontState.runFolder, L"" STOP_FILE_NAME)) DeleteFileW(stopPath);
}

// One tool run of source: option file, progress dialog, clean-up. Answers
// the status, STATUS_NO_OPTION_WRITE when the option file can't be written.
int runOneFile(HWND mainWindow, const RunOptions& run) {
  if (!prepareRunFolder()) return STATUS_NO_OPTION_WRITE;
  buildOptionPath(mainWindow);
  if (runState.optionPath[0] == L'\0' || !writeOptionFile(run)) {
    DeleteFileW(runState.optionPath);
    return STATUS_NO_OPTION_WRITE;
  }
  copyText(runState.source, LONG_PATH_SIZE, run.source);
  runState.pageCount = runState.pagesTurned = runState.pagesUndecided = -1;
  int status = runProgressDialog(mainWindow);
  removeRunFiles();
  return status;
}

// An encrypted file: asked whether to rotate it keeping its encryption, and
// run again so on yes. Answers the status of the last run.
int offerKeptEncryption(HWND mainWindow, RunOptions run, int status) {
  if (status != STATUS_ENCRYPTED) return status;
  wchar_t text[LONG_PATH_SIZE / 8];
  loadText(TXT_ENCRYPTED_QUESTION, text, 512);
  appendPath(mainWindow, text, sizeof text / sizeof text[0], run.source);
  if (showMessage(mainWindow, text, MB_YESNO | MB_ICONQUESTION) != IDYES) return status;
  run.keepEncryption = true;
  return runOneFile(mainWindow, run);
}

// The answer to "replace the existing output?", asked once per batch.
enum Replace { REPLACE_ASK, REPLACE_ALL, REPLACE_NONE };

bool mayWriteOutput(HWND mainWindow, const wchar_t* source, Replace* replace) {
  static wchar_t output[LONG_PATH_SIZE];
  if (!defaultOutputPath(source, output, LONG_PATH_SIZE) || !exists(output)) return true;
  if (*replace != REPLACE_ASK) return *replace == REPLACE_ALL;
  wchar_t text[LONG_PATH_SIZE / 8];
  loadText(TXT_REPLACE_QUESTION, text, 512);
  appendPath(mainWindow, text, sizeof text / sizeof text[0], output);
  bool yes = showMessage(mainWindow, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
  *replace = yes ? REPLACE_ALL : REPLACE_NONE;
  return yes;
}

// "Completed" with the written file, and what the run turned: a page range
// beyond the file's pages turned nothing, an upright run counts its pages.
void showCompleted(HWND mainWindow, const wchar_t* source, bool ranged) {
  static wchar_t text[4096];
  wchar_t output[LONG_PATH_SIZE / 16];
  loadText(TXT_SINGLE_BASE + ROW_COMPLETED, text, 256);
  static wchar_t written[LONG_PATH_SIZE];
  if (defaultOutputPath(source, written, LONG_PATH_SIZE)) {
    wcscat(text, L"\n\n");
    appendPath(mainWindow, text, 2048, written);
  }
  UINT icon = MB_ICONINFORMATION;
  wchar_t format[512], line[600];
  if (frontState.angle == ANGLE_UPRIGHT && runState.pagesTurned >= 0 && runState.pagesUndecided >= 0) {
    loadText(TXT_UPRIGHT_COUNTS, format, 512);
    swprintf(line, 600, format, runState.pagesTurned, runState.pagesUndecided);
    wcscat(text, L"\n\n");
    wcscat(text, line);
  } else if (runState.pagesTurned == 0 && runState.pageCount >= 0 && (ranged || frontState.pageChoice != PAGES_ALL)) {
    loadText(TXT_NOTHING_TURNED, format, 512);
    swprintf(line, 600, format, runState.pageCount);
    wcscat(text, L"\n\n");
    wcscat(text, line);
    icon = MB_ICONWARNING;
  }
  (void)output;
  showMessage(mainWindow, text, MB_OK | icon);
}

// marks a run as going on for as long as it lives
struct ActiveRun {
  ActiveRun() { runState.active = true; }
  ~ActiveRun() { runState.active = false; }
};

// "Can't Find PDF File" and the path.
void showMissingSource(HWND mainWindow, const wchar_t* path) {
  wchar_t text[1024];
  loadText(TXT_CANT_FIND_PDF, text, 256);
  appendPath(mainWindow, text, 1024, path);
  showMessage(mainWindow, text, MB_OK | MB_ICONWARNING);
}

// The page boxes: false, after a message, when the first page is after the last.
bool readPages(HWND mainWindow, int* first, int* last) {
  *first = readPageBox(mainWindow, IDC_FIRST_PAGE);
  *last = readPageBox(mainWindow, IDC_LAST_PAGE);
  if (*first > 0 && *last > 0 && *first > *last) {
    showTextMessage(mainWindow, TXT_FIRST_AFTER_LAST, MB_ICONWARNING);
    SetFocus(GetDlgItem(mainWindow, IDC_FIRST_PAGE));
    return false;
  }
  return true;
}

void runNamedFile(HWND mainWindow, const wchar_t* source) {
  ActiveRun active;
  if (source[0] == L'\0') {
    showTextMessage(mainWindow, TXT_EMPTY_FILE_BOX, MB_ICONWARNING);
    SetFocus(GetDlgItem(mainWindow, IDC_FILE_BOX));
    return;
  }
  if (!canReadSource(source)) {
    showMissingSource(mainWindow, source);
    return;
  }
  if (!hasPdfExtension(source)) {
    showTextMessage(mainWindow, TXT_NOT_PDF_FILE, MB_ICONWARNING);
    return;
  }
  int first, last;
  if (!readPages(mainWindow, &first, &last)) return;
  wchar_t tool[FOLDER_SIZE];
  if (!toolPath(tool) || !canRead(tool)) {
    showTextMessage(mainWindow, TXT_CANT_FIND_TOOL, MB_ICONERROR);
    return;
  }
  Replace replace = REPLACE_ASK;
  if (!mayWriteOutput(mainWindow, source, &replace)) return;
  runState.runIndex = -1;
  runState.runCount = -1;
  RunOptions run{source, first, last, false, false};
  int status = offerKeptEncryption(mainWindow, run, runOneFile(mainWindow, run));
  if (status == STATUS_NO_OPTION_WRITE) status = STATUS_ERROR;
  if (status == STATUS_COMPLETED) showCompleted(mainWindow, source, first > 0 || last > 0);
  else showTextMessage(mainWindow, failureText(status, source, false), outcomeOf(status).icon);
}

}  // namespace

bool runIsActive() { return runState.active; }

void runSingleFile(HWND mainWindow) {
  static wchar_t source[LONG_PATH_SIZE];
  GetDlgItemTextW(mainWindow, IDC_FILE_BOX, source, LONG_PATH_SIZE);
  runNamedFile(mainWindow, source);
}

void runStartFile(HWND mainWindow) {
  if (!runIsActive()) runNamedFile(mainWindow, frontState.startFile);
}

namespace {

// The files of a drop run that did not come out, each with its reason.
struct BatchReport {
  wchar_t text[8192];
  int failures;
  int status;
};

void noteFailure(HWND mainWindow, BatchReport* report, const wchar_t* source, int status) {
  if (report->status == STATUS_COMPLETED) report->status = status;
  ++report->failures;
  size_t used = wcslen(report->text);
  size_t room = sizeof report->text / sizeof report->text[0];
  if (used + 600 > room) return;
  const wchar_t* name = findLastBackslash(source);
  wchar_t reason[512];
  loadText(failureText(status, source, false), reason, 512);
  swprintf(report->text + used, room - used, L"\n%ls: %ls", name != nullptr ? name + 1 : source, reason);
  (void)mainWindow;
}

void showBatchOutcome(HWND mainWindow, const BatchReport& report) {
  if (report.failures <= 1 || report.status == STATUS_BREAK) {
    showTextMessage(mainWindow, outcomeText(report.status, true), outcomeOf(report.status).icon);
    return;
  }
  static wchar_t text[8704];
  loadText(outcomeText(report.status, true), text, 256);
  wcscat(text, L"\n");
  wcscat(text, report.text);
  showMessage(mainWindow, text, MB_OK | outcomeOf(report.status).icon);
}

}  // namespace

void runDroppedFiles(HWND mainWindow, HDROP drop) {
  ActiveRun active;
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  int first, last;
  if (!readPages(mainWindow, &first, &last)) {
    DragFinish(drop);
    return;
  }
  if (count > 1 && (first > 0 || last > 0)) {
    wchar_t question[256];
    loadText(TXT_PAGE_RANGE_ALL, question, 256);
    if (showMessage(mainWindow, question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
      DragFinish(drop);
      return;
    }
  }

  static BatchReport report;
  report.text[0] = L'\0';
  report.failures = 0;
  report.status = STATUS_COMPLETED;
  Replace replace = REPLACE_ASK;
  for (UINT i = 0; i < count; ++i) {
    wchar_t tool[FOLDER_SIZE];
    if (!toolPath(tool) || !canRead(tool)) {
      report.status = STATUS_NO_TOOL;
      report.failures = 0;
      break;
    }
    static wchar_t source[LONG_PATH_SIZE];
    if (DragQueryFileW(drop, i, nullptr, 0) >= LONG_PATH_SIZE) {
      // a cut name would name another file
      noteFailure(mainWindow, &report, L"?", STATUS_ERROR);
      continue;
    }
    DragQueryFileW(drop, i, source, LONG_PATH_SIZE);
    if (!hasPdfExtension(source)) {
      noteFailure(mainWindow, &report, source, STATUS_NOT_PDF);
      continue;
    }
    if (!mayWriteOutput(mainWindow, source, &replace)) continue;
    runState.runIndex = static_cast<int>(i);
    runState.runCount = static_cast<int>(count);
    RunOptions run{source, first, last, true, false};
    int result = offerKeptEncryption(mainWindow, run, runOneFile(mainWindow, run));
    if (result == STATUS_NO_OPTION_WRITE) {
      report.status = STATUS_NO_OPTION_WRITE;
      report.failures = 0;
      break;
    }
    if (result == STATUS_BREAK) {
      report.status = STATUS_BREAK;
      break;
    }
    if (result != STATUS_COMPLETED) noteFailure(mainWindow, &report, source, result);
  }
  showBatchOutcome(mainWindow, report);
  DragFinish(drop);
}

void forwardNotification(WPARAM wParam, LPARAM lParam) {
  int value = static_cast<int>(lParam);
  switch (LOWORD(wParam)) {
    case NOTIFY_PAGE_COUNT: runState.pageCount = value; return;
    case NOTIFY_TURNED: runState.pagesTurned = value; return;
    case NOTIFY_UNDECIDED: runState.pagesUndecided = value; return;
    default: break;
  }
  if (runState.progressWindow != nullptr) SendMessageW(runState.progressWindow, WM_COMMAND, wParam, lParam);
}
