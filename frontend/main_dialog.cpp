// The main dialog: file box, pages, angle, drop mode, menu commands, dropped
// files, Help and About. Every message goes on to the default handling.
#include "frontend/display_scale.h"
#include "frontend/front_state.h"
#include "frontend/path_text.h"
#include "frontend/resources/resource_ids.h"
#include "shared/protocol.h"

#include <commdlg.h>
#include <shellapi.h>
#include <string.h>

#ifdef ORVANE_TEST_BUILD
#include "tests/frontend/drop_hook.h"
#endif

static void setDragControls(HWND dialog, bool dragMode) {
  EnableWindow(GetDlgItem(dialog, IDC_FILE_BOX), !dragMode);
  EnableWindow(GetDlgItem(dialog, IDC_REF), !dragMode);
  EnableWindow(GetDlgItem(dialog, IDC_ROTATE), !dragMode);
  UINT state = MF_BYCOMMAND | (dragMode ? MF_GRAYED : MF_ENABLED);
  EnableMenuItem(frontState.menu, IDC_REF, state);
  EnableMenuItem(frontState.menu, IDC_ROTATE, state);
}

static void onInitDialog(HWND dialog) {
  frontState.mainWindow = dialog;
  noteDialogDpi(dialog);
  HICON icon = LoadIconA(frontState.instance, "ORVANEICON");
  SetClassLongPtrA(dialog, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
  frontState.menu = GetMenu(dialog);
  DragAcceptFiles(dialog, TRUE);
  applyStoredPosition(dialog);
  // paths as long as the platform takes; the tool refuses what it can't take
  SendDlgItemMessageA(dialog, IDC_FILE_BOX, EM_LIMITTEXT, LONG_PATH_CHARS, 0);

  int button = IDC_ANGLE_90;
  if (frontState.angle == 180) button = IDC_ANGLE_180;
  else if (frontState.angle == 270) button = IDC_ANGLE_270;
  else frontState.angle = 90;
  CheckRadioButton(dialog, IDC_ANGLE_90, IDC_ANGLE_270, button);

  if (frontState.dragMode) {
    CheckDlgButton(dialog, IDC_DRAG_MODE, BST_CHECKED);
    setDragControls(dialog, true);
  }
}

static void putPathInFileBox(HWND dialog, const char* path) {
  HWND box = GetDlgItem(dialog, IDC_FILE_BOX);
  SetWindowTextA(box, path);
  SetFocus(box);
  SendMessageA(box, EM_SETSEL, 0, -1);
}

int browsePdfFile(HWND dialog, int fileBoxId, char* buffer, int bufferSize) {
  if (frontState.orgFolder[0] != '\0') SetCurrentDirectoryA(frontState.orgFolder);

  static char fileName[LONG_PATH_SIZE];
  char fileTitle[FRONT_PATH_SIZE] = "";
  GetDlgItemTextA(dialog, fileBoxId, fileName, LONG_PATH_SIZE);

  static char folder[LONG_PATH_SIZE];
  copyText(folder, sizeof folder, fileName);
  const char* backslash = findLastBackslash(folder);
  if (backslash != nullptr && backslash != folder) folder[backslash - folder] = '\0';
  SetCurrentDirectoryA(folder);  // stays unchanged when that is no folder

  wchar_t title[128];
  if (frontState.japanese) loadText(TXT_BROWSE_TITLE, title, 128);
  char titleText[256];
  if (frontState.japanese) {
    WideCharToMultiByte(CP_ACP, 0, title, -1, titleText, sizeof titleText, nullptr, nullptr);
  }

  OPENFILENAMEA request;
  memset(&request, 0, sizeof request);
  OSVERSIONINFOA version;
  memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  request.lStructSize = version.dwMajorVersion >= 5 ? sizeof request : OPENFILENAME_SIZE_VERSION_400A;
  request.hwndOwner = dialog;
  request.lpstrFilter = "pdf(*.pdf)\0*.pdf\0";
  request.nFilterIndex = 1;
  request.lpstrFile = fileName;
  request.nMaxFile = LONG_PATH_SIZE;
  request.lpstrFileTitle = fileTitle;
  request.nMaxFileTitle = FRONT_PATH_SIZE;
  request.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  request.lpstrDefExt = "pdf";
  request.lpstrTitle = frontState.japanese ? titleText : nullptr;
  if (!GetOpenFileNameA(&request)) return 1;

  putPathInFileBox(dialog, fileName);
  if (bufferSize > 0) copyText(buffer, static_cast<size_t>(bufferSize), fileName);

  copyText(frontState.orgFolder, sizeof frontState.orgFolder, fileName);
  char* cut = const_cast<char*>(findLastBackslash(frontState.orgFolder));
  if (cut != nullptr && cut != frontState.orgFolder) {
    if (cut[-1] == ':') cut[1] = '\0';  // a drive root keeps its backslash
    else *cut = '\0';
  }
  SetCurrentDirectoryA(frontState.orgFolder);
  return 0;
}

static void openHelp(HWND dialog) {
  char path[FRONT_PATH_SIZE];
  if (!frontState.japanese && joinPath(path, sizeof path, frontState.programFolder, "HelpE.htm") &&
      reinterpret_cast<INT_PTR>(ShellExecuteA(dialog, nullptr, path, nullptr, nullptr, SW_SHOWNORMAL)) > 32) {
    return;
  }
  if (joinPath(path, sizeof path, frontState.programFolder, "Help.htm") &&
      reinterpret_cast<INT_PTR>(ShellExecuteA(dialog, nullptr, path, nullptr, nullptr, SW_SHOWNORMAL)) > 32) {
    return;
  }
  showTextMessage(dialog, TXT_HELP_NOT_FOUND);
}

static void showAbout(HWND dialog) {
  wchar_t description[256];
  loadText(TXT_ABOUT_DESCRIPTION, description, 256);
  wchar_t text[320];
  wsprintfW(text, L"Orvane %hs\n\n%s", ORVANE_VERSION_TEXT, description);
  showMessage(dialog, text, MB_OK);
}

static void onAngleButton(HWND dialog, int button) {
  if (IsDlgButtonChecked(dialog, button) != BST_CHECKED) return;
  frontState.angle = button == IDC_ANGLE_180 ? 180 : button == IDC_ANGLE_270 ? 270 : 90;
}

static void onDragModeBox(HWND dialog) {
  frontState.dragMode = IsDlgButtonChecked(dialog, IDC_DRAG_MODE) == BST_CHECKED;
  setDragControls(dialog, frontState.dragMode);
}

static void onCommand(HWND dialog, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  int command = LOWORD(wParam);
  switch (command) {
    case IDOK: EndDialog(dialog, IDOK); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    case IDC_REF: browsePdfFile(dialog, IDC_FILE_BOX, nullptr, 0); break;
    case IDC_EXIT: SendMessageA(dialog, WM_CLOSE, 0, 0); break;
    case IDC_ROTATE: runSingleFile(dialog); break;
    case IDM_HELP_PAGE: openHelp(dialog); break;
    case IDM_ABOUT: showAbout(dialog); break;
    case IDC_ANGLE_90:
    case IDC_ANGLE_180:
    case IDC_ANGLE_270: onAngleButton(dialog, command); break;
    case IDC_DRAG_MODE: onDragModeBox(dialog); break;
    case NOTIFY_PROGRESS:
    case NOTIFY_DONE:
    case NOTIFY_MARK:
    case NOTIFY_PHASE: forwardNotification(wParam, lParam); break;
    default: break;
  }
}

// With drop mode off a drop only fills the file box, with its first file.
static void takeDroppedFile(HWND dialog, HDROP drop) {
  UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  static char path[LONG_PATH_SIZE];
  UINT length = count > 0 ? DragQueryFileA(drop, 0, nullptr, 0) : 0;
  path[0] = '\0';
  if (count > 0 && length < LONG_PATH_SIZE) DragQueryFileA(drop, 0, path, LONG_PATH_SIZE);
  if (count > 1) showTextMessage(dialog, TXT_ONE_FILE_ONLY);
  if (count > 0) {
    if (length >= LONG_PATH_SIZE) showTextMessage(dialog, TXT_ERROR);
    else if (!hasPdfExtension(path)) showTextMessage(dialog, TXT_NOT_PDF_FILE);
    else putPathInFileBox(dialog, path);
  }
  DragFinish(drop);
}

static void onDropFiles(HWND dialog, HDROP drop) {
  // a drop that slips past the disabled window during a run would start a
  // second run over the first one's option file and progress dialog
  if (runIsActive()) {
    DragFinish(drop);
    return;
  }
  if (frontState.dragMode) runDroppedFiles(dialog, drop);
  else takeDroppedFile(dialog, drop);
}

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: onInitDialog(dialog); break;
    case WM_CLOSE: writeSettings(dialog); break;
    case WM_COMMAND:
#ifdef ORVANE_TEST_BUILD
      delayTestNotification(wParam);
#endif
      onCommand(dialog, wParam, lParam);
      break;
    case WM_DROPFILES: onDropFiles(dialog, reinterpret_cast<HDROP>(wParam)); break;
    case WM_DPICHANGED: return followDpiChange(dialog, wParam, lParam) ? TRUE : FALSE;
    case WM_DESTROY: releaseDialogScale(dialog); break;
#ifdef ORVANE_TEST_BUILD
    default: return handleTestMessage(dialog, message, wParam, lParam);
#endif
  }
  return 0;
}
