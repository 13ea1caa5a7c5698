// The main dialog: file box, pages, angle, drop mode, menu commands, dropped
// files, Help and About.
#include "frontend/display_scale.h"
#include "frontend/front_state.h"
#include "frontend/path_text.h"
#include "frontend/resources/resource_ids.h"
#include "shared/protocol.h"

#include <commdlg.h>
#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#ifdef ORVANE_TEST_BUILD
#include "tests/frontend/drop_hook.h"
#endif

// Runs the main dialog: mainDialogProc hands messages to small handlers, which keep the user's
// choices in frontState until closing writes the settings. Drop mode decides what a dropped file
// does: with it on, a run starts at once and the file box, Browse and Rotate are disabled; with it
// off, the file only goes into the box. Runs start from Rotate, a drop or the posted start-file
// command, and their NOTIFY_ values come back as WM_COMMAND and are passed on. frontState.menu has
// to be set before the drag controls are switched.
static void setDragControls(HWND dialog, bool dragMode) {
  EnableWindow(GetDlgItem(dialog, IDC_FILE_BOX), !dragMode);
  EnableWindow(GetDlgItem(dialog, IDC_REF), !dragMode);
  EnableWindow(GetDlgItem(dialog, IDC_ROTATE), !dragMode);
  UINT state = MF_BYCOMMAND | (dragMode ? MF_GRAYED : MF_ENABLED);
  EnableMenuItem(frontState.menu, IDC_REF, state);
  EnableMenuItem(frontState.menu, IDC_ROTATE, state);
}

static void putPathInFileBox(HWND dialog, const wchar_t* path) {
  HWND box = GetDlgItem(dialog, IDC_FILE_BOX);
  SetWindowTextW(box, path);
  SetFocus(box);
  SendMessageW(box, EM_SETSEL, 0, -1);
}

static void fillPageChoices(HWND dialog) {
  HWND choices = GetDlgItem(dialog, IDC_PAGE_CHOICE);
  for (int k = PAGES_ALL; k <= PAGES_LANDSCAPE; ++k) {
    wchar_t text[64];
    // The text ids have to follow each other in the order of PageChoice, and the list must keep
    // that order, because onPageChoice takes the list index as the PageChoice.
    loadText(TXT_PAGES_ALL + k, text, 64);
    SendMessageW(choices, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageW(choices, CB_SETCURSEL, static_cast<WPARAM>(frontState.pageChoice), 0);
}

static int angleButtonOf(int angle) {
  switch (angle) {
    case 180: return IDC_ANGLE_180;
    case 270: return IDC_ANGLE_270;
    case ANGLE_UPRIGHT: return IDC_UPRIGHT;
    default: return IDC_ANGLE_90;
  }
}

static void onInitDialog(HWND dialog) {
  frontState.mainWindow = dialog;
  // Noted before the stored position is applied: if that moves the dialog to a monitor of another
  // DPI, followDpiChange needs the DPI it was laid out for.
  noteDialogDpi(dialog);
  HICON icon = LoadIconW(frontState.instance, L"ORVANEICON");
  SetClassLongPtrW(dialog, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
  HICON small = static_cast<HICON>(LoadImageW(frontState.instance, L"ORVANEICON", IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  if (small != nullptr) SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  frontState.menu = GetMenu(dialog);
  DragAcceptFiles(dialog, TRUE);
  applyStoredPosition(dialog);
  // paths as long as the platform takes; the tool refuses what it can't take
  SendDlgItemMessageW(dialog, IDC_FILE_BOX, EM_LIMITTEXT, LONG_PATH_CHARS, 0);
  // Nine digits give at most 999,999,999, which a 32-bit int can hold.
  SendDlgItemMessageW(dialog, IDC_FIRST_PAGE, EM_LIMITTEXT, 9, 0);
  SendDlgItemMessageW(dialog, IDC_LAST_PAGE, EM_LIMITTEXT, 9, 0);
  fillPageChoices(dialog);

  int button = angleButtonOf(frontState.angle);
  // Any angle without a button of its own, such as 45, selects the 90 button; the setting is
  // changed to match what the dialog shows.
  if (button == IDC_ANGLE_90) frontState.angle = 90;
  // Clears every id from the first to the last given, so the four angle buttons need consecutive
  // ids with these two at the ends.
  CheckRadioButton(dialog, IDC_ANGLE_90, IDC_UPRIGHT, button);

  if (frontState.dragMode) {
    CheckDlgButton(dialog, IDC_DRAG_MODE, BST_CHECKED);
    // Checking the box from code sends no click, so onDragModeBox does not run and the controls
    // are switched here.
    setDragControls(dialog, true);
  }
  if (frontState.startFile[0] != L'\0') {
    SetDlgItemTextW(dialog, IDC_FILE_BOX, frontState.startFile);
    // a file given to the program in drop mode is rotated at once, as a drop
    // would be; the dialog shows first, which it would only do once idle
    if (frontState.dragMode) {
      ShowWindow(dialog, SW_SHOW);
      // Posted rather than sent, so that the run starts from the message loop, after WM_INITDIALOG
      // has returned.
      PostMessageW(dialog, WM_COMMAND, IDM_RUN_START_FILE, 0);
    }
  }
  // In drop mode the file box is disabled and could not take the focus.
  SetFocus(GetDlgItem(dialog, frontState.dragMode ? IDC_FIRST_PAGE : IDC_FILE_BOX));
}

// Answers 0 when a file was chosen and 1 when the dialog was cancelled or failed; in the second
// case the file box and orgFolder stay as they were. buffer may be null when bufferSize is 0.
int browsePdfFile(HWND dialog, int fileBoxId, wchar_t* buffer, int bufferSize) {
  if (frontState.orgFolder[0] != L'\0') SetCurrentDirectoryW(frontState.orgFolder);

  // Static because each of these buffers takes 64 KB, much for the stack. The function therefore
  // must not be entered again while it runs.
  static wchar_t fileName[LONG_PATH_SIZE];
  wchar_t fileTitle[MAX_PATH] = L"";
  GetDlgItemTextW(dialog, fileBoxId, fileName, LONG_PATH_SIZE);

  static wchar_t folder[LONG_PATH_SIZE];
  copyText(folder, LONG_PATH_SIZE, fileName);
  const wchar_t* backslash = findLastBackslash(folder);
  if (backslash != nullptr && backslash != folder) folder[backslash - folder] = L'\0';
  // For "C:\docs\a.pdf" in the box this is "C:\docs", which takes precedence over the folder of
  // the last choice set above.
  SetCurrentDirectoryW(folder);  // stays unchanged when that is no folder

  wchar_t title[128];
  if (frontState.japanese) loadText(TXT_BROWSE_TITLE, title, 128);

  OPENFILENAMEW request;
  memset(&request, 0, sizeof request);
  request.lStructSize = sizeof request;
  request.hwndOwner = dialog;
  // Pairs of description and pattern, each ended by a null; the literal's own terminator supplies
  // the second null that ends the list.
  request.lpstrFilter = L"pdf(*.pdf)\0*.pdf\0";
  request.nFilterIndex = 1;
  request.lpstrFile = fileName;
  request.nMaxFile = LONG_PATH_SIZE;
  request.lpstrFileTitle = fileTitle;
  request.nMaxFileTitle = MAX_PATH;
  request.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  request.lpstrDefExt = L"pdf";
  // Null gives the system's own title, so title is loaded, and read, only in Japanese.
  request.lpstrTitle = frontState.japanese ? title : nullptr;
  if (!GetOpenFileNameW(&request)) return 1;

  putPathInFileBox(dialog, fileName);
  if (bufferSize > 0) copyText(buffer, static_cast<size_t>(bufferSize), fileName);

  copyText(frontState.orgFolder, LONG_PATH_SIZE, fileName);
  wchar_t* cut = const_cast<wchar_t*>(findLastBackslash(frontState.orgFolder));
  if (cut != nullptr && cut != frontState.orgFolder) {
    // "C:\docs\a.pdf" leaves "C:\docs", but "D:\a.pdf" leaves "D:\", since "D:" alone would mean
    // the current folder of that drive. The test above ensures there is a character before cut.
    if (cut[-1] == L':') cut[1] = L'\0';  // a drive root keeps its backslash
    else *cut = L'\0';
  }
  SetCurrentDirectoryW(frontState.orgFolder);
  return 0;
}

static bool openHelpPage(HWND dialog, const wchar_t* name) {
  wchar_t path[FOLDER_SIZE];
  // ShellExecuteW reports success by a value above 32. A path too long for the buffer counts as a
  // page that can't be opened.
  return joinPath(path, FOLDER_SIZE, frontState.programFolder, name) &&
         reinterpret_cast<INT_PTR>(ShellExecuteW(dialog, nullptr, path, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

static void openHelp(HWND dialog) {
  // An English page that won't open falls through to Help.htm, so the error shows only after both
  // have failed.
  if (!frontState.japanese && openHelpPage(dialog, L"HelpE.htm")) return;
  if (openHelpPage(dialog, L"Help.htm")) return;
  showTextMessage(dialog, TXT_HELP_NOT_FOUND, MB_ICONERROR);
}

static void showAbout(HWND dialog) {
  wchar_t description[256], build[64];
  loadText(TXT_ABOUT_DESCRIPTION, description, 256);
  loadText(sizeof(void*) == 8 ? TXT_BUILD_64 : TXT_BUILD_32, build, 64);
  wchar_t text[400];
  // wsprintfW is not told the size of text: the two loaded texts take up to 255 and 63 characters
  // and the fixed ones 10, which leaves 71 for the version.
  wsprintfW(text, L"Orvane %hs\n\n%s\n%s", ORVANE_VERSION_TEXT, description, build);
  showMessage(dialog, text, MB_OK | MB_ICONINFORMATION);
}

static void onAngleButton(HWND dialog, int button) {
  // Tests the button's state and not the notification code, so a message from a button that isn't
  // checked changes nothing.
  if (IsDlgButtonChecked(dialog, button) != BST_CHECKED) return;
  frontState.angle = button == IDC_ANGLE_180 ? 180
                     : button == IDC_ANGLE_270 ? 270
                     : button == IDC_UPRIGHT ? static_cast<int>(ANGLE_UPRIGHT) : 90;
}

static void onDragModeBox(HWND dialog) {
  frontState.dragMode = IsDlgButtonChecked(dialog, IDC_DRAG_MODE) == BST_CHECKED;
  setDragControls(dialog, frontState.dragMode);
}

static void onPageChoice(HWND dialog, WPARAM wParam) {
  if (HIWORD(wParam) != CBN_SELCHANGE) return;
  LRESULT choice = SendDlgItemMessageW(dialog, IDC_PAGE_CHOICE, CB_GETCURSEL, 0, 0);
  // With nothing selected CB_GETCURSEL gives -1, which the range test keeps out of the settings.
  if (choice >= PAGES_ALL && choice <= PAGES_LANDSCAPE) frontState.pageChoice = static_cast<int>(choice);
}

static void onCommand(HWND dialog, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  // The low word holds the id of a control or menu item or a NOTIFY_ value. They share one range
  // of numbers, so a new one must differ from all the others here.
  int command = LOWORD(wParam);
  switch (command) {
    case IDOK: break;  // the default button is Rotate: Enter sends its own command
    // Esc leaves as Exit does, keeping the settings
    case IDCANCEL:
    // Sent as WM_CLOSE so that Exit, Esc and the window's close button all save the settings in
    // the same place.
    case IDC_EXIT: SendMessageW(dialog, WM_CLOSE, 0, 0); break;
    case IDC_REF: browsePdfFile(dialog, IDC_FILE_BOX, nullptr, 0); break;
    case IDC_ROTATE: runSingleFile(dialog); break;
    case IDM_RUN_START_FILE: runStartFile(dialog); break;
    case IDM_HELP_PAGE: openHelp(dialog); break;
    case IDM_ABOUT: showAbout(dialog); break;
    case IDC_ANGLE_90:
    case IDC_ANGLE_180:
    case IDC_ANGLE_270:
    case IDC_UPRIGHT: onAngleButton(dialog, command); break;
    case IDC_DRAG_MODE: onDragModeBox(dialog); break;
    case IDC_PAGE_CHOICE: onPageChoice(dialog, wParam); break;
    case NOTIFY_PROGRESS:
    case NOTIFY_DONE:
    case NOTIFY_MARK:
    case NOTIFY_PHASE:
    case NOTIFY_PAGE_COUNT:
    case NOTIFY_TURNED:
    case NOTIFY_UNDECIDED: forwardNotification(wParam, lParam); break;
    default: break;
  }
}

// With drop mode off a drop only fills the file box, with its first file.
static void takeDroppedFile(HWND dialog, HDROP drop) {
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  static wchar_t path[LONG_PATH_SIZE];
  // Without a buffer the call gives the length without the terminating null, so 32,767 characters
  // still fit and anything longer is reported as an error.
  UINT length = count > 0 ? DragQueryFileW(drop, 0, nullptr, 0) : 0;
  path[0] = L'\0';
  if (count > 0 && length < LONG_PATH_SIZE) DragQueryFileW(drop, 0, path, LONG_PATH_SIZE);
  // Only a warning: the first file is still taken afterwards.
  if (count > 1) showTextMessage(dialog, TXT_ONE_FILE_ONLY, MB_ICONWARNING);
  if (count > 0) {
    if (length >= LONG_PATH_SIZE) showTextMessage(dialog, TXT_ERROR, MB_ICONERROR);
    else if (!hasPdfExtension(path)) showTextMessage(dialog, TXT_NOT_PDF_FILE, MB_ICONWARNING);
    else putPathInFileBox(dialog, path);
  }
  // Frees the drop's memory, so it has to come after the last query and be reached on every path.
  DragFinish(drop);
}

static void onDropFiles(HWND dialog, HDROP drop) {
  // a drop that slips past the disabled window during a run would start a
  // second run over the first one's option file and progress dialog
  if (runIsActive()) {
    // A refused drop has to be released as well, or its memory would stay allocated.
    DragFinish(drop);
    return;
  }
  if (frontState.dragMode) runDroppedFiles(dialog, drop);
  else takeDroppedFile(dialog, drop);
}

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: onInitDialog(dialog); return FALSE;  // the focus is set: the file box
    case WM_CLOSE:
      // Before EndDialog, while the window and its controls still exist to be read.
      writeSettings(dialog);
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case WM_COMMAND:
#ifdef ORVANE_TEST_BUILD
      delayTestNotification(wParam);
#endif
      onCommand(dialog, wParam, lParam);
      break;
    case WM_DROPFILES: onDropFiles(dialog, reinterpret_cast<HDROP>(wParam)); break;
    // FALSE here lets the system rescale the dialog itself.
    case WM_DPICHANGED: return followDpiChange(dialog, wParam, lParam) ? TRUE : FALSE;
    case WM_DESTROY: releaseDialogScale(dialog); break;
#ifdef ORVANE_TEST_BUILD
    default: return handleTestMessage(dialog, message, wParam, lParam);
#endif
  }
  return 0;
}
