// Checks of the front end's path and settings helpers, run under Wine.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "frontend/path_display.h"
#include "frontend/path_text.h"
#include "frontend/settings.h"

// Runs the path and settings helpers over tables of inputs with their expected results. Each check
// passes its comparisons to expect, which prints a failure and counts it here but lets the run go
// on, so one run shows every failed case. main turns the count into the exit code. The checks do
// not depend on each other's order; only checkReadSetting touches the disk, with a temporary file
// that it deletes.
static int failures = 0;

static void expect(bool condition, const std::string& what) {
  if (!condition) {
    printf("FAIL %s\n", what.c_str());
    ++failures;
  }
}

// 表 is 0x95 0x5C in Shift-JIS: in UTF-16 it is one character, never a backslash
#define HYO L"\x8868"

// Positions count UTF-16 units from 0, and -1 stands for a null result. With HYO as one unit, the
// backslash after it in the fourth path is at 4.
static void checkBackslashSearch() {
  struct Case { const wchar_t* path; int lastBackslash; bool endsWithOne; } cases[] = {
      {L"C:\\Docs\\a.pdf", 7, false},
      {L"C:\\", 2, true},
      {L"C:\\" HYO, 2, false},
      {L"C:\\" HYO L"\\a.pdf", 4, false},
      {L"C:\\" HYO L"\\", 4, true},
      {L"a.pdf", -1, false},
      {L"", -1, false},
  };
  for (const Case& c : cases) {
    const wchar_t* found = findLastBackslash(c.path);
    int index = found == nullptr ? -1 : static_cast<int>(found - c.path);
    expect(index == c.lastBackslash, "last backslash at " + std::to_string(index));
    expect(endsWithBackslash(c.path) == c.endsWithOne, "ends with backslash: " + std::to_string(c.lastBackslash));
  }
}

static void checkPdfNames() {
  struct Case { const wchar_t* name; bool pdf; } cases[] = {
      {L"a.pdf", true}, {L"A.PDF", true}, {L"x.Pdf", true}, {L".pdf", true},
      {L"a.pdf.txt", false}, {L"a.pd", false}, {L"pdf", false}, {L"C:\\" HYO L".pdf", true}, {L"a_pdf", false},
  };
  // The extension must be the last four characters in any case, dot included: "pdf" and "a_pdf"
  // fail, while ".pdf" alone passes.
  for (const Case& c : cases) expect(hasPdfExtension(c.name) == c.pdf, "pdf name " + std::to_string(c.pdf));
}

// Numbers may have leading blanks and a sign, stop at the first other character, give 0 without
// digits and are held at the limits of int. In page ranges, 0 or less leaves that end open, and a
// reversed pair is put in order.
static void checkNumbersAndPageSwitches() {
  struct Number { const char* text; int value; } numbers[] = {
      {"12", 12}, {"  7x", 7}, {"-4", -4}, {"+3", 3}, {"", 0}, {"abc", 0}, {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1}, {"\t270", 270},
  };
  for (const Number& n : numbers) {
    expect(readDecimal(n.text) == n.value, std::string("decimal of \"") + n.text + "\" is " + std::to_string(readDecimal(n.text)));
  }
  struct Pages { int first, last; const char* line; } pages[] = {
      {0, 0, ""}, {7, 3, "/p3-7"}, {3, 7, "/p3-7"}, {5, 0, "/p5-"}, {0, 9, "/p-9"}, {-4, 0, ""}, {-4, 6, "/p-6"},
      {4, 4, "/p4-4"},
  };
  for (const Pages& p : pages) {
    char line[48];
    // Copies are passed by address because the function may change them; the message below still
    // shows the numbers of the table.
    int first = p.first, last = p.last;
    bool given = formatPageSwitch(line, sizeof line, &first, &last);
    // The result must be true exactly when a switch was written, so an empty expected line also
    // demands false.
    expect(given == (p.line[0] != '\0') && strcmp(line, p.line) == 0,
           "pages " + std::to_string(p.first) + " " + std::to_string(p.last) + " give \"" + line + "\"");
  }
}

static void checkCopyAndJoin() {
  wchar_t out[6];
  // Four letters and the pair are 6 units, and with the terminator 7. Half the pair would still
  // fit in the 6 places, but both halves must be dropped.
  expect(!copyText(out, 6, L"abcd\xD83D\xDE00") && lstrcmpW(out, L"abcd") == 0, "a surrogate pair is not cut in half");
  expect(copyText(out, 6, L"ab" HYO) && lstrcmpW(out, L"ab" HYO) == 0, "a text that fits is copied whole");
  wchar_t path[16];
  expect(joinPath(path, 16, L"C:", L"Orvane.ini") && lstrcmpW(path, L"C:\\Orvane.ini") == 0, "drive root path");
  // The joined path would take 14 + 1 + 10 characters and a terminator, 26 in all against 16. A
  // refused path leaves an empty string, not a cut one.
  expect(!joinPath(path, 16, L"C:\\long folder", L"Orvane.ini") && path[0] == L'\0', "too long a path is refused");
  // the tool's default name: without the last four characters, cut to 252 past 253, then "-r.pdf"
  static wchar_t source[300], output[300];
  // The two middle cases sit on either side of the limit: 257 - 4 = 253 is kept whole, while 258 -
  // 4 = 254 is past it and is cut to 252.
  struct Case { int length; int kept; } cases[] = {{10, 6}, {257, 253}, {258, 252}, {300, 252}};
  for (const Case& c : cases) {
    // Characters that take two bytes in Shift-JIS fill the name, so a limit counted in bytes would
    // give other lengths.
    for (int i = 0; i < c.length - 4; ++i) source[i] = i == 0 ? L'C' : HYO[0];
    lstrcpyW(source + c.length - 4, L".pdf");
    expect(defaultOutputPath(source, output, 300) && static_cast<int>(lstrlenW(output)) == c.kept + 6 &&
               lstrcmpW(output + c.kept, L"-r.pdf") == 0,
           "default output of " + std::to_string(c.length) + " characters");
  }
}

static void checkReadSetting() {
  char name[MAX_PATH];
  // With 0 as its number the function picks a free name and creates the file, which is why it is
  // deleted at the end.
  GetTempFileNameA(".", "ini", 0, name);
  FILE* file = fopen(name, "w");
  // The folder value holds "Angle=5" as a decoy: a key counts only at the start of a line, so 270
  // is expected.
  fputs("Position=1 2\nOrgFolder=C:\\x\\Angle=5\nAngle=270\nLong=", file);
  for (int i = 0; i < 300; ++i) fputc('y', file);
  fputs("\nLast=end", file);
  fclose(file);
  file = fopen(name, "r");
  char value[32];
  expect(readSetting(file, "Angle=", value, sizeof value) && strcmp(value, "270") == 0,
         std::string("Angle read from its own line, got ") + value);
  // This line stands before the one just read, so the search must not depend on where the last one
  // stopped.
  expect(readSetting(file, "Position=", value, sizeof value) && strcmp(value, "1 2") == 0, "Position after a seek back");
  expect(readSetting(file, "Long=", value, sizeof value) && strlen(value) == sizeof value - 1, "long value cut to the buffer");
  expect(readSetting(file, "Last=", value, sizeof value) && strcmp(value, "end") == 0, "value at the end of the file");
  // A known text shows whether a failed search writes to the buffer.
  strcpy(value, "kept");
  expect(!readSetting(file, "bDrag=", value, sizeof value) && strcmp(value, "kept") == 0, "absent key leaves the buffer");
  // "Folder=" occurs in the file only as the end of "OrgFolder=".
  expect(!readSetting(file, "Folder=", value, sizeof value), "a key inside another key's name is not found");
  fclose(file);
  DeleteFileA(name);
}

// a message as wide as its count of characters
static bool fitsWidth(const wchar_t* text, void* width) {
  // Stands in for measuring with a font, which makes the expected results below exact; width
  // points to the int given to shortenPathMiddle.
  return lstrlenW(text) <= *static_cast<int*>(width);
}

static std::string utf8(const wchar_t* text) {
  char out[512];
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return out;
}

static void checkPathShortening() {
  // The full sample path is 25 characters long. At 24 one folder gives way to the ellipsis,
  // leaving 23; at 15 only root, ellipsis and name remain, 13 characters. In the last case 11 of
  // 12 places are used, since the surrogate pair needs two.
  struct Case { const wchar_t* path; int width; const wchar_t* shown; } cases[] = {
      {L"C:\\Docs\\a.pdf", 40, L"C:\\Docs\\a.pdf"},
      {L"C:\\one\\two\\three\\name.pdf", 25, L"C:\\one\\two\\three\\name.pdf"},  // exactly the width
      {L"C:\\one\\two\\three\\name.pdf", 24, L"C:\\\x2026\\two\\three\\name.pdf"},
      {L"C:\\one\\two\\three\\name.pdf", 15, L"C:\\\x2026\\name.pdf"},
      // not even the name fits: the end of the name, with its extension
      {L"C:\\dir\\averyveryverylongname.pdf", 12, L"C:\\\x2026name.pdf"},
      {L"\\\\server\\share\\a\\b\\name.pdf", 25, L"\\\\server\\share\\\x2026\\name.pdf"},
      {L"a\\b\\c\\d.pdf", 8, L"\x2026\\d.pdf"},
      {L"\\top\\folder\\x.pdf", 8, L"\\\x2026\\x.pdf"},
      // two-byte characters of the code page are whole characters here
      {L"C:\\\x8868\x8868\x8868\x8868\\\x8868.pdf", 10, L"C:\\\x2026\\\x8868.pdf"},
      // a character outside the basic plane is kept whole or left out whole
      {L"C:\\d\\\xD83D\xDE00" L"abc.pdf", 13, L"C:\\\x2026\xD83D\xDE00" L"abc.pdf"},
      {L"C:\\d\\\xD83D\xDE00" L"abc.pdf", 12, L"C:\\\x2026" L"abc.pdf"},
  };
  for (const Case& c : cases) {
    wchar_t out[64];
    int width = c.width;
    shortenPathMiddle(c.path, fitsWidth, &width, out, 64);
    expect(lstrcmpW(out, c.shown) == 0, "shortened " + utf8(c.path) + " to " + utf8(out));
  }
  // a path longer than the room for it is shortened, never cut at the end
  wchar_t out[16];
  int wide = 1000;
  // The width allows everything, so only the buffer limits the result. The path has 22 characters;
  // keeping "sub" would still take 17, so just the name stays, 13 and a terminator.
  shortenPathMiddle(L"C:\\folder\\sub\\name.pdf", fitsWidth, &wide, out, 16);
  expect(lstrcmpW(out, L"C:\\\x2026\\name.pdf") == 0, "shortened to its room: " + utf8(out));
}

int main() {
  checkBackslashSearch();
  checkPdfNames();
  checkNumbersAndPageSwitches();
  checkCopyAndJoin();
  checkReadSetting();
  checkPathShortening();
  printf(failures == 0 ? "ok\n" : "%d failures\n", failures);
  // The exit code lets a calling script see a failure without reading the output.
  return failures == 0 ? 0 : 1;
}
