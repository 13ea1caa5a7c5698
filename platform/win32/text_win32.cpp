// Language, character set and console output on Windows.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/thread_group.h"

// The tool expands wildcards itself, in order; a runtime that expanded
// "*.pdf" into several arguments would make the second match an output name.
extern "C" {
int _dowildcard = 0;
}

namespace platform {

bool userLanguageIsJapanese() { return GetUserDefaultLangID() == 0x0411; }

bool pathCodePageIsShiftJis() { return GetACP() == 932; }

char pathSeparator() { return '\\'; }

int characterLength(const char* text) {
  // every double-byte ANSI code page has trail bytes that may equal "\"
  if (text[0] != 0 && text[1] != 0 && IsDBCSLeadByte(static_cast<BYTE>(text[0]))) return 2;
  return 1;
}

// The texts are code page 932 bytes and the console shows them as they are.
void consoleWrite(const char* text, size_t length) {
  if (!consoleTakenBySink(text, length, CONSOLE_TEXT)) std::fwrite(text, 1, length, stdout);
}

void consoleWritePath(const char* text, size_t length) {
  if (!consoleTakenBySink(text, length, CONSOLE_PATH)) std::fwrite(text, 1, length, stdout);
}

void consoleFlush() {
  if (!consoleHasSink()) std::fflush(stdout);
}

}  // namespace platform
