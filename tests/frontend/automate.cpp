// Drives Orvane through the window system as a user would, from a script.
// Script: UTF-8, one step per line, fields separated by tabs, "\n" in a field
// is a line break, lines starting with '#' are comments. Exit code 0 when
// every step held, 1 at the first failing step (reported on stdout).
#include <windows.h>
#include <tlhelp32.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/frontend/drop_hook.h"

namespace {

// Reads a script into memory, cuts it into lines and tab-separated fields, and hands each step to
// runStep, which sends window messages to the program under test or polls its windows and files
// until a condition holds. The process handles, the main and progress windows, the time limit and
// the script line live in one shared session. A start step has to come before steps that use the
// main window, and a progress step before those that read or cancel the progress dialog. Polling
// goes through waitFor, and a mismatch goes to fail, which ends the run on the spot.
struct Session {
  PROCESS_INFORMATION process{};
  // Set once CreateProcessW succeeds and cleared by the steps "ended" and "kill"; fail and main
  // terminate the program only while it is set.
  bool started = false;
  // Filled by waitMain. After a "launch" step it stays null, so control() fails, while
  // findMessageBox still works with nothing to exclude.
  HWND main = nullptr;
  // The dialog last seen by a "progress" step. It may outlive its window until "progressgone"
  // clears it, which is why requestShot asks IsWindow first.
  HWND progress = nullptr;
  // In milliseconds, though the "timeout" step takes seconds: a field of 5 stores 5000.
  DWORD timeoutMs = 20000;
  // Counts from 1 and includes blank and comment lines, so a failure names the line an editor
  // shows.
  int line = 0;
};

Session session;

// Converts in two passes: the first call, without a buffer, returns the number of UTF-16 units,
// the second fills a string of that size. The length is passed explicitly, so no terminator is
// counted or written.
std::wstring widen(const std::string& text, UINT codePage = CP_UTF8) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return std::wstring();
  int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
  return out;
}

// The reverse of widen, with the same two passes. A character the code page lacks is replaced, not
// reported, so the result may not convert back to the same text.
std::string narrow(const std::wstring& text, UINT codePage) {
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

// ANSI form of a UTF-8 script text, as the front end sees paths
std::string ansi(const std::string& utf8) { return narrow(widen(utf8), CP_ACP); }
std::string utf8(const std::wstring& text) { return narrow(text, CP_UTF8); }

// Never returns, so callers use a handle or file right after checking it, without an else branch.
// The report is flushed before the program under test is terminated.
[[noreturn]] void fail(const std::string& what) {
  printf("FAIL line %d: %s\n", session.line, what.c_str());
  fflush(stdout);
  if (session.started) TerminateProcess(session.process.hProcess, 99);
  exit(1);
}

// Asks by message because GetWindowTextW doesn't fetch the text of a control in another process. A
// hung window yields "<no answer>" after at most 5 seconds per message, which a polling caller
// takes as a mismatch and tries again.
std::wstring windowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"<no answer>";
  // WM_GETTEXT counts the terminator in the buffer size: for "Orvane" the length is 6 and the
  // buffer 7.
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&buffer[0]), SMTO_ABORTIFHUNG,
                           5000, &result)) {
    return L"<no answer>";
  }
  // Drops the terminator, and also the excess if the text became shorter between the two messages.
  buffer.resize(static_cast<size_t>(result));
  return buffer;
}

// Carries the criteria into the EnumWindows callback and the match back out, through its one
// LPARAM.
struct Search {
  DWORD processId;
  int childId;
  // Null excludes nothing, since no enumerated window is null.
  HWND exclude1, exclude2;
  HWND found;
};

// Returning TRUE goes on to the next window and FALSE stops, so the first match wins; found stays
// null when there is none.
BOOL CALLBACK matchWindow(HWND window, LPARAM parameter) {
  Search* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Hidden windows are passed over, so a dialog that is created but not yet shown isn't taken for
  // ready.
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  if (window == search->exclude1 || window == search->exclude2) return TRUE;
  char className[64];
  GetClassNameA(window, className, sizeof className);
  // The system's window class for dialogs, message boxes included, so the class alone can't tell
  // them apart.
  if (strcmp(className, "#32770") != 0) return TRUE;
  // The child id makes the distinction: callers pass 2000 for the main dialog, 3000 for progress,
  // 0xFFFF for a message box and 0x47C for the file picker.
  if (GetDlgItem(window, search->childId) == nullptr) return TRUE;
  search->found = window;
  return FALSE;
}

HWND findDialog(int childId, HWND exclude1 = nullptr, HWND exclude2 = nullptr) {
  Search search{session.process.dwProcessId, childId, exclude1, exclude2, nullptr};
  // The return value is no help here: it is FALSE also when the callback stops at a match.
  EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Probes before it looks at the clock, so even a limit of 0 gets one try. The limit is checked
// between probes and doesn't interrupt one, so a slow probe can overrun it.
template <typename Probe>
bool waitFor(Probe probe, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (probe()) return true;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 0x20, or 32 ms.
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(50);
  }
}

// The main and progress dialogs are excluded because a dialog may give its own static texts the
// same id.
HWND findMessageBox() {
  // a message box is the process's dialog that holds the static text 0xFFFF
  HWND box = findDialog(0xFFFF, session.main, session.progress);
  return box;
}

// Fails instead of returning null, so steps can send to the result without a check. It looks in
// the main dialog only; steps for other dialogs call GetDlgItem themselves.
HWND control(int id) {
  if (session.main == nullptr) fail("no main dialog");
  HWND item = GetDlgItem(session.main, id);
  if (item == nullptr) fail("no control " + std::to_string(id));
  return item;
}

// Only a backslash followed by "n" is translated; before another character, or at the end, the
// backslash is copied as it stands.
std::string unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Decimal only; text that doesn't start with a number gives 0.
int number(const std::string& text) { return atoi(text.c_str()); }

// The count includes the verb itself: needFields(step, 3) asks for two fields, and the message
// says 2. Extra fields pass, which the optional arguments of "start" and icon of "box" rely on.
void needFields(const std::vector<std::string>& step, size_t count) {
  if (step.size() < count) fail("step " + step[0] + " needs " + std::to_string(count - 1) + " fields");
}

void pressKeys(const std::string& keys) {
  std::vector<WORD> codes;
  // The virtual-key code of a letter is its capital in ASCII, hence 'E' here and toupper for the
  // "alt+" keys.
  if (keys == "ctrl+e") codes = {VK_CONTROL, 'E'};
  else if (keys == "f1") codes = {VK_F1};
  else if (keys == "esc") codes = {VK_ESCAPE};
  else if (keys == "enter") codes = {VK_RETURN};
  else if (keys == "tab") codes = {VK_TAB};
  else if (keys.size() == 5 && keys.compare(0, 4, "alt+") == 0) codes = {VK_MENU, static_cast<WORD>(toupper(keys[4]))};
  else fail("unknown keys " + keys);
  // SendInput goes to whichever window has the keyboard, so the main dialog is brought forward and
  // given a moment before the keys are sent.
  SetForegroundWindow(session.main);
  Sleep(200);
  std::vector<INPUT> inputs;
  for (WORD code : codes) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    inputs.push_back(input);
  }
  // Releases in reverse order, so that the modifier encloses the letter: Ctrl down, E down, E up,
  // Ctrl up. The test i-- > 0 visits 1, then 0, and ends without the unsigned index wrapping into
  // the body.
  for (size_t i = codes.size(); i-- > 0;) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = codes[i];
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  // A single call keeps the strokes together, with no other input between them.
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void startProgram(const std::vector<std::string>& step) {
  needFields(step, 2);
  // in UTF-16, so that a name the code page can't spell reaches the program whole
  std::wstring commandLine = L"\"" + widen(step[1]) + L"\"";
  // The arguments go in unquoted, so one field can hold several; quotes have to be written in the
  // script.
  if (step.size() > 2 && !step[2].empty()) commandLine += L" " + widen(step[2]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // CreateProcessW may write into its command line, so it gets a modifiable, terminated copy.
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(L'\0');
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &session.process)) {
    fail("can't start " + step[1]);
  }
  // Windows of an earlier program are forgotten together with its process, so that later steps
  // can't address a dead handle.
  session.started = true;
  session.main = nullptr;
  session.progress = nullptr;
}

// Whether a process of this executable name runs.
bool processRuns(const wchar_t* name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  // Process32FirstW refuses an entry whose size isn't set.
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
    found = lstrcmpiW(entry.szExeFile, name) == 0;
  }
  CloseHandle(snapshot);
  return found;
}

void waitMain() {
  // The probe stores each result in the session, so on success the main window is already set.
  if (!waitFor([] { return (session.main = findDialog(2000)) != nullptr; }, session.timeoutMs)) {
    DWORD code = 0;
    // A program still running reports 259 (STILL_ACTIVE) here; another number is the exit code of
    // one that ended before showing its dialog.
    GetExitCodeProcess(session.process.hProcess, &code);
    fail("main dialog did not appear (process state " + std::to_string(code) + ")");
  }
}

void requestShot(const std::string& name) {
  // the harness outside Wine takes the picture and deletes the request
  int x = -1, y = -1;
  // Without a live progress dialog the request carries -1 -1; otherwise it carries the screen
  // position of the dialog's client area.
  if (session.progress != nullptr && IsWindow(session.progress)) {
    POINT origin{0, 0};
    ClientToScreen(session.progress, &origin);
    x = origin.x;
    y = origin.y;
  }
  // Written under another name and then renamed, so the reader can't pick up a half-written
  // request.
  FILE* request = fopen("shot.req.tmp", "w");
  if (request == nullptr) fail("can't write shot request");
  fprintf(request, "%s\n%d %d\n", name.c_str(), x, y);
  fclose(request);
  MoveFileA("shot.req.tmp", "shot.req");
  // The request's disappearance is the signal that it was handled. The limit is a fixed 30
  // seconds, whatever the "timeout" step set.
  if (!waitFor([] { return GetFileAttributesA("shot.req") == INVALID_FILE_ATTRIBUTES; }, 30000)) {
    fail("screenshot " + name + " not taken");
  }
  FILE* answer = fopen("shot.result", "r");
  // The answer file is optional: the step fails only on a first line that doesn't begin with "ok",
  // and that line becomes part of the message.
  if (answer != nullptr) {
    char text[512] = "";
    if (fgets(text, sizeof text, answer) != nullptr && strncmp(text, "ok", 2) != 0) {
      fclose(answer);
      fail("screenshot " + name + ": " + text);
    }
    fclose(answer);
    DeleteFileA("shot.result");
  }
}

// The id of the control of the main dialog that has the keyboard focus, or -1.
int focusedControl() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // GetFocus would see only this process's own input queue, so the focus is asked of the main
  // window's thread.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(session.main, nullptr), &info) || info.hwndFocus == nullptr) return -1;
  HWND focus = info.hwndFocus;
  // a combo box's own edit or list counts as the combo box
  while (focus != nullptr && GetParent(focus) != session.main) focus = GetParent(focus);
  // Null here means the climb met no child of the main dialog, as when the focus is in another
  // window or on the dialog itself.
  return focus != nullptr ? GetDlgCtrlID(focus) : -1;
}

// The main window's outer rectangle and its monitor's work area.
void mainAndWorkArea(RECT* outer, RECT* area) {
  GetWindowRect(session.main, outer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // The nearest monitor is asked for, so a window that lies off every screen still gets an area to
  // be compared with.
  GetMonitorInfoW(MonitorFromWindow(session.main, MONITOR_DEFAULTTONEAREST), &monitor);
  *area = monitor.rcWork;
}

// A file of the name pattern in one of the front ends' run folders of the temporary folder.
bool runFileMatches(const std::string& name) {
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  // A file search takes wildcards only in the last part of a path, so the folders are searched
  // here and the name inside each of them below.
  std::wstring folders = std::wstring(temporary) + L"Orvane-run-*";
  WIN32_FIND_DATAW folder;
  HANDLE search = FindFirstFileW(folders.c_str(), &folder);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    std::wstring pattern = std::wstring(temporary) + folder.cFileName + L"\\" + widen(name);
    WIN32_FIND_DATAW data;
    HANDLE inner = FindFirstFileW(pattern.c_str(), &data);
    if (inner != INVALID_HANDLE_VALUE) {
      found = true;
      FindClose(inner);
    }
  } while (!found && FindNextFileW(search, &folder));
  FindClose(search);
  return found;
}

// The icon of the message box showing: "information", "warning", "error",
// "question" or "none", as the front end asked for it (icons of another
// process can't be compared here).
std::string boxIcon(HWND) {
  // Stays 0 if the main window doesn't answer, which reads as "none".
  DWORD_PTR style = 0;
  SendMessageTimeoutW(session.main, TEST_MESSAGE_STYLE, 0, 0, SMTO_ABORTIFHUNG, 5000, &style);
  switch (style & MB_ICONMASK) {
    case MB_ICONINFORMATION: return "information";
    case MB_ICONWARNING: return "warning";
    case MB_ICONERROR: return "error";
    case MB_ICONQUESTION: return "question";
    default: return "none";
  }
}

// A text of a program's version record in one language block ("040904b0").
std::string versionText(const std::string& program, const std::string& block, const std::string& field) {
  // Failures come back as text in angle brackets, so the "version" step reports them like a wrong
  // value.
  std::wstring path = widen(program);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return "<no version record>";
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return "<unreadable version record>";
  std::wstring key = L"\\StringFileInfo\\" + widen(block) + L"\\" + widen(field);
  wchar_t* value = nullptr;
  UINT length = 0;
  // On success value points into data, not to memory of its own, so it has to be copied before
  // data goes.
  if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || value == nullptr) {
    return "<no " + field + ">";
  }
  return utf8(value);
}

// Takes wildcards, and a folder of that name matches too.
bool fileMatches(const std::string& pattern) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(ansi(pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// A step that holds simply returns. Messages are sent where the effect must be in place before the
// next step, and posted where the handler may open a modal box: sending would then block until the
// box is closed, and no later step could close it.
void runStep(const std::vector<std::string>& step) {
  const std::string& verb = step[0];
  if (verb == "start") {
    startProgram(step);
    waitMain();
  } else if (verb == "launch") {  // start without waiting for a window
    startProgram(step);
  } else if (verb == "timeout") {
    needFields(step, 2);
    session.timeoutMs = static_cast<DWORD>(number(step[1])) * 1000;
  } else if (verb == "set") {
    needFields(step, 3);
    std::wstring text = widen(unescape(step[2]));
    SendMessageW(control(number(step[1])), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  } else if (verb == "type") {
    // typed characters, unlike a set text, meet the box's text limit
    needFields(step, 3);
    HWND item = control(number(step[1]));
    // Empties the box first, since typed characters are added to what it holds.
    SendMessageW(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    for (wchar_t c : widen(unescape(step[2]))) SendMessageW(item, WM_CHAR, c, 1);
  } else if (verb == "layout") {
    // every control of the main or the progress dialog has room and overlaps nothing
    needFields(step, 3);
    // A null target stands for the main dialog.
    HWND target = step[1] == "progress" ? session.progress : nullptr;
    if (step[1] == "progress" && target == nullptr) fail("no progress dialog");
    LRESULT problems = SendMessageW(session.main, TEST_LAYOUT_CHECK, reinterpret_cast<WPARAM>(target), 0);
    std::string name = "layout-" + step[2] + ".txt";
    // MoveFileA doesn't overwrite, so a report left from an earlier run must go first.
    DeleteFileA(name.c_str());
    MoveFileA("layout.txt", name.c_str());
    if (problems != 0) {
      std::string report;
      if (FILE* file = fopen(name.c_str(), "r")) {
        char text[512];
        while (fgets(text, sizeof text, file) != nullptr) report += text;
        fclose(file);
      }
      fail("layout of " + step[2] + ": " + std::to_string(problems) + " problem(s)\n" + report);
    }
  } else if (verb == "dpichange") {
    // the dialog is told that its monitor's DPI is now this, as when it is
    // moved to another monitor; it takes the proposed size, grown with the DPI
    needFields(step, 3);
    HWND target = step[1] == "progress" ? session.progress : nullptr;
    RECT before;
    GetWindowRect(target != nullptr ? target : session.main, &before);
    int dpi = number(step[2]);
    SendMessageW(session.main, TEST_DPI_CHANGE, reinterpret_cast<WPARAM>(target), dpi);
    RECT after;
    GetWindowRect(target != nullptr ? target : session.main, &after);
    // The expected width is scaled from 96 DPI, so the dialog has to stand at 96 before the step:
    // 400 pixels at 144 must become 400 * 144 / 96 = 600.
    if (after.right - after.left != MulDiv(before.right - before.left, dpi, 96)) {
      fail("the dialog is " + std::to_string(after.right - after.left) + " wide after the DPI change");
    }
  } else if (verb == "manifest") {
    // DPI awareness and common controls version as the manifest asks for them
    needFields(step, 3);
    LRESULT state = SendMessageW(session.main, TEST_MANIFEST_STATE, 0, 0);
    // One result carries both numbers, the controls version in the low byte and the awareness
    // above it: 0x0206 is awareness 2 and version 6.
    int awareness = static_cast<int>(state >> 8), controls = static_cast<int>(state & 0xFF);
    if (awareness != number(step[1]) || controls != number(step[2])) {
      fail("DPI awareness " + std::to_string(awareness) + ", common controls " + std::to_string(controls));
    }
  } else if (verb == "click") {
    needFields(step, 2);
    // Posted, since the click may open a message box that a later step has to answer.
    PostMessageW(control(number(step[1])), BM_CLICK, 0, 0);
    Sleep(100);
  } else if (verb == "command") {
    needFields(step, 2);
    PostMessageW(session.main, WM_COMMAND, MAKEWPARAM(number(step[1]), 0), 0);
  } else if (verb == "close") {
    PostMessageW(session.main, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (verb == "key") {
    needFields(step, 2);
    pressKeys(step[1]);
  } else if (verb == "checked" || verb == "enabled") {
    needFields(step, 3);
    int id = number(step[1]);
    bool want = step[2] == "1";
    auto probe = [&] {
      // The control is looked up afresh on each try.
      bool state = verb == "checked" ? SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED
                                     : IsWindowEnabled(control(id)) != FALSE;
      return state == want;
    };
    if (!waitFor(probe, 2000)) fail(verb + " of " + step[1] + " is not " + step[2]);
  } else if (verb == "menu") {
    needFields(step, 3);
    LRESULT state = SendMessageW(session.main, TEST_MENU_STATE, static_cast<WPARAM>(number(step[1])), 0);
    // The value -1 has every bit set and would pass for grayed, so it is ruled out separately.
    bool grayed = (state & (MF_GRAYED | MF_DISABLED)) != 0 && state != -1;
    if (grayed != (step[2] == "grayed")) fail("menu item " + step[1] + " state " + std::to_string(state));
  } else if (verb == "text") {
    needFields(step, 3);
    std::wstring want = widen(unescape(step[2]));
    HWND item = control(number(step[1]));
    if (!waitFor([&] { return windowText(item) == want; }, 3000)) {
      fail("control " + step[1] + " holds \"" + utf8(windowText(item)) + "\"");
    }
  } else if (verb == "drop") {
    needFields(step, 2);
    std::wstring list;
    for (size_t i = 1; i < step.size(); ++i) {
      list += widen(step[i]);
      list += L'\0';
    }
    // The list ends with an empty entry: "a.pdf" and "b.pdf" make 6 + 6 + 1 = 13 characters,
    // passed as 26 bytes.
    list += L'\0';
    COPYDATASTRUCT data{TEST_DROP_TAG, static_cast<DWORD>(list.size() * sizeof(wchar_t)), &list[0]};
    // WM_COPYDATA must be sent, not posted: the receiver may use the data only during the call,
    // and list lives no longer than this branch.
    SendMessageW(session.main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  } else if (verb == "box" || verb == "boxends") {
    // "box" takes a text and a button, "boxends" two texts and a button; an icon may follow
    // either.
    needFields(step, verb == "box" ? 3 : 4);
    std::wstring want = widen(unescape(step[1]));
    HWND box = nullptr;
    if (!waitFor([&] { return (box = findMessageBox()) != nullptr; }, session.timeoutMs)) {
      fail("no message box, expected \"" + step[1] + "\"");
    }
    std::wstring caption = windowText(box);
    std::wstring text = windowText(GetDlgItem(box, 0xFFFF));
    if (caption != L"Orvane") fail("message box caption \"" + utf8(caption) + "\"");
    if (verb == "box" && text != want) fail("message box says \"" + utf8(text) + "\", expected \"" + step[1] + "\"");
    if (verb == "boxends") {
      // the text begins with the first field and ends with the second
      std::wstring tail = widen(unescape(step[2]));
      // The size test keeps beginning and end from sharing characters: "abc" and "cd" don't match
      // "abcd", as 4 is less than 5. It also comes before the subtraction below, which would wrap
      // for a text shorter than the tail.
      if (text.compare(0, want.size(), want) != 0 || text.size() < want.size() + tail.size() ||
          text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        fail("message box says \"" + utf8(text) + "\"");
      }
    }
    RECT outer;
    GetWindowRect(box, &outer);
    // This is the primary monitor. Right and bottom edges are exclusive, so a box may touch them
    // exactly.
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (outer.left < screen.left || outer.top < screen.top || outer.right > screen.right || outer.bottom > screen.bottom) {
      fail("message box at " + std::to_string(outer.left) + "," + std::to_string(outer.top) + " to " +
           std::to_string(outer.right) + "," + std::to_string(outer.bottom) + " leaves the screen");
    }
    const std::string& button = verb == "boxends" ? step[3] : step[2];
    size_t iconField = verb == "boxends" ? 4 : 3;
    if (step.size() > iconField && boxIcon(box) != step[iconField]) {
      fail("message box shows the icon " + boxIcon(box) + ", expected " + step[iconField]);
    }
    // "keep" leaves the box open, so that later steps such as "boxover" or "shot" can look at it.
    if (button != "keep") {
      // A name not listed here, "ok" among them, means the OK button.
      int id = button == "cancel" ? IDCANCEL : button == "yes" ? IDYES : button == "no" ? IDNO : IDOK;
      if (GetDlgItem(box, id) == nullptr) fail("message box has no button " + button);
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
      // Waiting for the box to go keeps the next "box" step from finding this same one.
      if (!waitFor([&] { return !IsWindow(box); }, 5000)) fail("message box stays open");
    }
  } else if (verb == "nobox") {
    needFields(step, 2);
    // The field is in milliseconds, and a step that holds takes that whole time.
    if (waitFor([] { return findMessageBox() != nullptr; }, static_cast<DWORD>(number(step[1])))) {
      fail("unexpected message box \"" + utf8(windowText(GetDlgItem(findMessageBox(), 0xFFFF))) + "\"");
    }
  } else if (verb == "progress") {
    needFields(step, 2);
    // a drop run shows one progress dialog after the other: wait for the one captioned so
    std::wstring want = widen(step[1]);
    std::wstring seen = L"<none>";
    auto probe = [&] {
      // Looked up again on each try, because the dialog of one file may be replaced by that of the
      // next.
      session.progress = findDialog(3000);
      if (session.progress == nullptr) return false;
      seen = windowText(session.progress);
      return seen == want;
    };
    if (!waitFor(probe, session.timeoutMs)) fail("progress caption \"" + utf8(seen) + "\"");
  } else if (verb == "label") {
    needFields(step, 2);
    std::wstring want = widen(step[1]);
    if (session.progress == nullptr) fail("no progress dialog");
    HWND label = GetDlgItem(session.progress, 3000);
    if (!waitFor([&] { return windowText(label) == want; }, session.timeoutMs)) {
      fail("progress label \"" + utf8(windowText(label)) + "\"");
    }
  } else if (verb == "cancel") {
    if (session.progress == nullptr) fail("no progress dialog");
    // Posted, so the script goes on even if the program asks something before it stops.
    PostMessageW(session.progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  } else if (verb == "progressgone") {
    if (!waitFor([] { return findDialog(3000) == nullptr; }, session.timeoutMs)) fail("progress dialog stays open");
    session.progress = nullptr;
  } else if (verb == "filedialog") {
    // the open-file dialog: check its title, type a name into its file name box, press Open
    needFields(step, 3);
    HWND picker = nullptr;
    if (!waitFor([&] { return (picker = findDialog(0x47C, session.main)) != nullptr; }, session.timeoutMs)) {
      fail("no open-file dialog");
    }
    std::wstring title = windowText(picker);
    if (title != widen(step[1])) fail("open-file dialog titled \"" + utf8(title) + "\"");
    std::wstring name = widen(step[2]);
    SendMessageW(GetDlgItem(picker, 0x47C), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(picker, IDOK)));
    // A name the dialog rejects keeps it open and so fails the step here.
    if (!waitFor([&] { return !IsWindow(picker); }, 5000)) fail("open-file dialog stays open");
  } else if (verb == "shot") {
    needFields(step, 2);
    requestShot(step[1]);
  } else if (verb == "exists" || verb == "absent") {
    needFields(step, 2);
    bool want = verb == "exists";
    // "absent" holds at the first try that finds nothing; the 500 ms only give a file time to
    // disappear.
    if (!waitFor([&] { return fileMatches(step[1]) == want; }, verb == "exists" ? session.timeoutMs : 500)) {
      fail(step[1] + (want ? " is missing" : " is present"));
    }
  } else if (verb == "kill") {
    // the front end ends at once, as when it is killed in the middle of a run
    if (!session.started) fail("no program to kill");
    TerminateProcess(session.process.hProcess, 99);
    // TerminateProcess returns before the process is gone, so the step waits for its end before
    // files or processes are checked.
    WaitForSingleObject(session.process.hProcess, 5000);
    // Keeps fail and main from terminating it again.
    session.started = false;
  } else if (verb == "toolgone") {
    // no OrvaneC.exe is left running
    if (!waitFor([] { return !processRuns(L"OrvaneC.exe"); }, session.timeoutMs)) fail("the tool still runs");
  } else if (verb == "choose") {
    // choose ID INDEX: the combo box item, as the user picks it
    needFields(step, 3);
    HWND box = control(number(step[1]));
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(number(step[2])), 0);
    // CB_SETCURSEL sends no notification, so the one that a user's choice causes is sent by hand.
    SendMessageW(session.main, WM_COMMAND, MAKEWPARAM(number(step[1]), CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  } else if (verb == "chosen") {
    needFields(step, 3);
    LRESULT chosen = SendMessageW(control(number(step[1])), CB_GETCURSEL, 0, 0);
    if (chosen != number(step[2])) fail("combo box " + step[1] + " shows item " + std::to_string(chosen));
  } else if (verb == "runfile") {
    // runfile exists|absent NAME: in a run folder of the temporary folder
    needFields(step, 3);
    bool want = step[1] == "exists";
    if (!waitFor([&] { return runFileMatches(step[2]) == want; }, want ? session.timeoutMs : 500)) {
      fail("run file " + step[2] + (want ? " is missing" : " is present"));
    }
  } else if (verb == "focus") {
    needFields(step, 2);
    if (!waitFor([&] { return focusedControl() == number(step[1]); }, 2000)) {
      fail("the focus is on " + std::to_string(focusedControl()) + ", expected " + step[1]);
    }
  } else if (verb == "centred") {
    // the main window stands in the middle of its monitor's work area
    RECT outer, area;
    mainAndWorkArea(&outer, &area);
    // The left gap minus the right one, so a shift counts twice: 1 pixel off the middle gives 2
    // and passes, 2 pixels give 4 and fail.
    int dx = (outer.left - area.left) - (area.right - outer.right);
    int dy = (outer.top - area.top) - (area.bottom - outer.bottom);
    if (dx < -2 || dx > 2 || dy < -2 || dy > 2) {
      fail("main window at " + std::to_string(outer.left) + "," + std::to_string(outer.top) + " is not centred");
    }
  } else if (verb == "onscreen") {
    // the main window lies wholly within its monitor's work area
    RECT outer, area;
    mainAndWorkArea(&outer, &area);
    if (outer.left < area.left || outer.top < area.top || outer.right > area.right || outer.bottom > area.bottom) {
      fail("main window at " + std::to_string(outer.left) + "," + std::to_string(outer.top) + " leaves the screen");
    }
  } else if (verb == "boxover") {
    // the message box shown is centred over the main window
    HWND box = nullptr;
    if (!waitFor([&] { return (box = findMessageBox()) != nullptr; }, session.timeoutMs)) fail("no message box");
    RECT inner, outer;
    GetWindowRect(box, &inner);
    GetWindowRect(session.main, &outer);
    // Middles are compared directly here, so the tolerance is a true 2 pixels.
    int dx = (inner.left + inner.right) / 2 - (outer.left + outer.right) / 2;
    int dy = (inner.top + inner.bottom) / 2 - (outer.top + outer.bottom) / 2;
    if (dx < -2 || dx > 2 || dy < -2 || dy > 2) fail("message box off the main window's middle by " + std::to_string(dx) + "," + std::to_string(dy));
  } else if (verb == "version") {
    // version PROGRAM BLOCK FIELD TEXT: the field holds the text
    needFields(step, 5);
    std::string value = versionText(step[1], step[2], step[3]);
    if (value.find(step[4]) == std::string::npos) fail(step[3] + " of " + step[2] + " is \"" + value + "\"");
  } else if (verb == "hasline") {
    // a text file (in the ANSI code page) holds this line, or comes to hold it
    needFields(step, 3);
    std::string path = ansi(step[1]);
    std::string want = ansi(step[2]);
    auto probe = [&] {
      // Opened anew on each try, so lines that the program adds meanwhile are seen.
      FILE* file = fopen(path.c_str(), "r");
      if (file == nullptr) return false;
      char text[1024];
      bool found = false;
      while (!found && fgets(text, sizeof text, file) != nullptr) {
        // Cuts at the first CR or LF, so both kinds of line end compare equal to the script's
        // text.
        text[strcspn(text, "\r\n")] = '\0';
        found = want == text;
      }
      fclose(file);
      return found;
    };
    if (!waitFor(probe, session.timeoutMs)) fail(step[1] + " holds no line \"" + step[2] + "\"");
  } else if (verb == "touch") {
    needFields(step, 2);
    // Mode "w" also empties a file that already exists.
    FILE* file = fopen(ansi(step[1]).c_str(), "w");
    if (file == nullptr) fail("can't create " + step[1]);
    fclose(file);
  } else if (verb == "wait") {
    needFields(step, 2);
    Sleep(static_cast<DWORD>(number(step[1])));
  } else if (verb == "slow") {  // every progress notification takes the main dialog this many ms
    needFields(step, 2);
    SendMessageW(session.main, TEST_SLOW_PROGRESS, static_cast<WPARAM>(number(step[1])), 0);
  } else if (verb == "clock") {  // "clock NAME MILLISECONDS" on stdout, for timings
    needFields(step, 2);
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Ticks over ticks per second, times 1000: 25,000,000 at 10 MHz prints 2500.0. The origin is
    // arbitrary, so it takes the difference of two clock lines to give a duration.
    printf("clock %s %.1f\n", step[1].c_str(), 1000.0 * static_cast<double>(now.QuadPart) / frequency.QuadPart);
    fflush(stdout);
  } else if (verb == "ended") {
    needFields(step, 2);
    if (WaitForSingleObject(session.process.hProcess, session.timeoutMs) != WAIT_OBJECT_0) fail("program still runs");
    DWORD code = 0;
    GetExitCodeProcess(session.process.hProcess, &code);
    // Cleared before the exit code is judged, so that fail doesn't try to terminate a process that
    // has already ended.
    session.started = false;
    // The cast lets a script write negative codes: 0xFFFFFFFF compares equal to -1.
    if (static_cast<int>(code) != number(step[1])) fail("exit code " + std::to_string(code));
  } else if (verb == "pos") {
    needFields(step, 3);
    RECT outer;
    GetWindowRect(session.main, &outer);
    if (outer.left != number(step[1]) || outer.top != number(step[2])) {
      fail("main window at " + std::to_string(outer.left) + " " + std::to_string(outer.top));
    }
  } else if (verb == "move") {
    needFields(step, 3);
    // The flags make the call ignore the null window and the zero size, so only the position
    // changes.
    SetWindowPos(session.main, nullptr, number(step[1]), number(step[2]), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Sleep(200);
  } else {
    fail("unknown step " + verb);
  }
}

// Empty fields are kept: "a", two tabs and "b" give three fields. A line without tabs gives one,
// so the result is never empty and runStep may read step[0] unchecked.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace

// Positions and sizes in the pixels of the screen, whatever the DPI.
void becomeDpiAware() {
  // The functions are looked up at run time because older systems lack them, and a direct import
  // would keep the program from starting there. The newer one is tried first, and its absence or
  // failure leads to the older one.
  HMODULE user = GetModuleHandleA("user32.dll");
  typedef BOOL(WINAPI * SetContext)(HANDLE);
  typedef BOOL(WINAPI * SetAware)();
  auto setContext = reinterpret_cast<SetContext>(reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
  if (setContext != nullptr && setContext(reinterpret_cast<HANDLE>(-4))) return;  // per monitor, version 2
  auto setAware = reinterpret_cast<SetAware>(reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDPIAware")));
  if (setAware != nullptr) setAware();
}

int main(int argc, char** argv) {
  // Has to come before any window position is read, or the system may report scaled coordinates.
  becomeDpiAware();
  if (argc < 2) {
    printf("usage: automate <script>\n");
    // Exit code 2 means that no script was run, apart from 1 for a failed step.
    return 2;
  }
  // Binary mode leaves the bytes alone, so line ends written as CR LF lose their CR further down.
  FILE* script = fopen(argv[1], "rb");
  if (script == nullptr) {
    printf("can't open %s\n", argv[1]);
    return 2;
  }
  std::string content;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, script)) > 0) content.append(chunk, got);
  fclose(script);

  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    std::string line = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Moves on before the step runs; a last line without a line break sets start to the end and so
    // ends the loop.
    start = end == std::string::npos ? content.size() : end + 1;
    ++session.line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    runStep(splitTabs(line));
  }
  // A wait of 0 only asks whether the program still runs. A script may leave it open: it is ended
  // here and the run still counts as passed.
  if (session.started && WaitForSingleObject(session.process.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(session.process.hProcess, 99);
    WaitForSingleObject(session.process.hProcess, 5000);
  }
  printf("ok\n");
  return 0;
}
