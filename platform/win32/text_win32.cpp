// Language, character set, the command line and console output on Windows.
// The tool's path texts are UTF-8 here; the system's own texts of the tool
// (messages, usage) are stored as code page 932 bytes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/code_page_text.h"
#include "platform/platform.h"
#include "platform/thread_group.h"
#include "platform/utf8_sequence.h"
#include "platform/win32/wide_text.h"

// The tool expands wildcards itself, in order; a runtime that expanded
// "*.pdf" into several arguments would make the second match an output name.
extern "C" {
int _dowildcard = 0;
}

namespace platform {

bool userLanguageIsJapanese() { return GetUserDefaultLangID() == 0x0411; }

bool pathCodePageIsShiftJis() { return false; }

char pathSeparator() { return '\\'; }

int characterLength(const char* text) { return utf8SequenceLength(reinterpret_cast<const unsigned char*>(text)); }

namespace {

const UINT kSystemTextCodePage = 932;

HANDLE consoleOutput() {
  static HANDLE console = [] {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode) ? output : nullptr;
  }();
  return console;
}

// Writes text of codePage to the console in UTF-16, a piece at a time.
void writeConsoleText(UINT codePage, const char* text, size_t length) {
  std::fflush(stdout);
  wchar_t wide[1024];
  while (length > 0) {
    // a piece ends before a lead byte whose trail is in the next piece
    size_t piece = length < 512 ? length : 512;
    if (piece < length) {
      size_t i = 0;
      while (i < piece) {
        size_t step = codePage == CP_UTF8 ? static_cast<size_t>(utf8SequenceLength(
                                                  reinterpret_cast<const unsigned char*>(text + i)))
                                          : (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i])) ? 2 : 1);
        if (i + step > piece) break;
        i += step;
      }
      piece = i > 0 ? i : piece;
    }
    int count = MultiByteToWideChar(codePage, 0, text, static_cast<int>(piece), wide, 1024);
    DWORD written = 0;
    if (count > 0) WriteConsoleW(consoleOutput(), wide, static_cast<DWORD>(count), &written, nullptr);
    text += piece;
    length -= piece;
  }
}

}  // namespace

// A console shows every character; elsewhere (a file, a pipe) the texts go
// as the code page 932 bytes they are stored in.
void consoleWrite(const char* text, size_t length) {
  if (consoleTakenBySink(text, length, CONSOLE_TEXT)) return;
  if (consoleOutput()) writeConsoleText(kSystemTextCodePage, text, length);
  else std::fwrite(text, 1, length, stdout);
}

// A path goes to a file or pipe in the ANSI code page when that spells every
// character of it, else as UTF-8, never with "?" for what it can't spell.
void consoleWritePath(const char* text, size_t length) {
  if (consoleTakenBySink(text, length, CONSOLE_PATH)) return;
  if (consoleOutput()) {
    writeConsoleText(CP_UTF8, text, length);
    return;
  }
  bool ascii = true;
  for (size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
  UINT codePage = GetACP();
  if (ascii || codePage == CP_UTF8 || length > 3 * MAX_PATH) {
    std::fwrite(text, 1, length, stdout);
    return;
  }
  wchar_t wide[3 * MAX_PATH + 1];
  char local[6 * MAX_PATH + 2];
  int count = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide, 3 * MAX_PATH + 1);
  BOOL lost = FALSE;
  int bytes = count > 0 ? WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, count, local, sizeof local,
                                              nullptr, &lost)
                        : 0;
  if (bytes > 0 && !lost) std::fwrite(local, 1, static_cast<size_t>(bytes), stdout);
  else std::fwrite(text, 1, length, stdout);
}

void consoleFlush() {
  if (!consoleHasSink()) std::fflush(stdout);
}

bool codePageTextToPathText(ByteBuffer* text) {
  size_t length = text->used();
  bool ascii = true;
  for (size_t i = 0; i < length && ascii; ++i) ascii = text->data()[i] < 0x80;
  if (ascii || GetACP() == CP_UTF8 || length > 0x3FFFFFFF) return true;
  const char* bytes = reinterpret_cast<const char*>(text->data());
  int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length), nullptr, 0);
  if (count <= 0) return true;
  Array<wchar_t> wide;
  if (!wide.allocate(static_cast<size_t>(count))) return false;
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length), wide.data(), count);
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return true;
  text->clear();
  if (!text->reserve(static_cast<size_t>(size))) return false;
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, reinterpret_cast<char*>(text->data()), size, nullptr, nullptr);
  text->advance(static_cast<size_t>(size));
  return true;
}

namespace {

// One argument of the command line by the C runtime's rules: blanks
// separate, quotes group, 2n backslashes before a quote give n and the quote
// groups, 2n+1 give n and a quote, "" inside quotes gives a quote.
const wchar_t* nextArgument(const wchar_t* p, wchar_t* out, size_t* outLength) {
  size_t used = 0;
  bool quoted = false;
  for (;;) {
    size_t backslashes = 0;
    while (*p == L'\\') {
      ++backslashes;
      ++p;
    }
    if (*p == L'"') {
      for (size_t k = 0; k < backslashes / 2; ++k) out[used++] = L'\\';
      if (backslashes % 2 == 1) {
        out[used++] = L'"';
        ++p;
      } else if (quoted && p[1] == L'"') {
        out[used++] = L'"';
        p += 2;
      } else {
        quoted = !quoted;
        ++p;
      }
      continue;
    }
    for (size_t k = 0; k < backslashes; ++k) out[used++] = L'\\';
    if (*p == 0 || (!quoted && (*p == L' ' || *p == L'\t'))) break;
    out[used++] = *p++;
  }
  out[used] = 0;
  *outLength = used;
  return p;
}

}  // namespace

void takeSystemArguments(int* argc, char*** argv) {
  const wchar_t* line = GetCommandLineW();
  size_t lineLength = std::wcslen(line);
  // every argument is at most the line long; UTF-8 takes up to three bytes a character
  size_t textSize = 3 * lineLength + lineLength + 8;
  size_t slots = lineLength / 2 + 2;
  wchar_t* wide = static_cast<wchar_t*>(allocateBlock((lineLength + 1) * sizeof(wchar_t)));
  char* text = static_cast<char*>(allocateBlock(textSize));
  char** list = static_cast<char**>(allocateBlock(slots * sizeof(char*)));
  if (!wide || !text || !list) return;  // the runtime's own arguments stay
  // the program's name: up to the first blank, or within its quotes
  const wchar_t* p = line;
  const wchar_t* nameStart = p;
  const wchar_t* nameEnd;
  if (*p == L'"') {
    nameStart = ++p;
    while (*p && *p != L'"') ++p;
    nameEnd = p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
    nameEnd = p;
  }
  int count = 0;
  size_t used = 0;
  std::memcpy(wide, nameStart, static_cast<size_t>(nameEnd - nameStart) * sizeof(wchar_t));
  wide[nameEnd - nameStart] = 0;
  for (;;) {
    list[count] = text + used;
    long length = toUtf8(wide, text + used, textSize - used);
    used += static_cast<size_t>(length < 0 ? 0 : length) + 1;
    if (length < 0) text[used - 1] = 0;
    ++count;
    while (*p == L' ' || *p == L'\t') ++p;
    if (*p == 0 || static_cast<size_t>(count) + 1 >= slots) break;
    size_t ignored;
    p = nextArgument(p, wide, &ignored);
  }
  list[count] = nullptr;
  releaseBlock(wide);
  *argc = count;
  *argv = list;
}

}  // namespace platform
