// Language, character set and console output on POSIX.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/code_page_text.h"
#include "platform/platform.h"
#include "platform/thread_group.h"
#include "platform/utf8_sequence.h"

namespace platform {
namespace {

const char* firstSet(const char* a, const char* b, const char* c) {
  const char* names[3] = {a, b, c};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return nullptr;
}

bool isShiftJisName(const char* set) {
  static const char* const names[] = {"SJIS", "SHIFT_JIS", "SHIFT-JIS", "CP932", "WINDOWS-31J", "MS_KANJI", "CSSHIFTJIS"};
  for (const char* name : names)
    if (strcasecmp(set, name) == 0) return true;
  return false;
}

// The character set of the locale: the one the C library reports when the
// locale is installed, else the one its name gives ("ja_JP.UTF-8": UTF-8).
const char* localeCharacterSet() {
  static char set[64];
  static bool known = false;
  if (known) return set;
  known = true;
  const char* name = firstSet("LC_ALL", "LC_CTYPE", "LANG");
  if (name && setlocale(LC_CTYPE, name)) {
    std::snprintf(set, sizeof set, "%s", nl_langinfo(CODESET));
    setlocale(LC_CTYPE, "C");
    return set;
  }
  set[0] = 0;
  if (name) {
    const char* dot = std::strchr(name, '.');
    if (dot) {
      size_t n = std::strcspn(dot + 1, "@");
      if (n >= sizeof set) n = sizeof set - 1;
      std::memcpy(set, dot + 1, n);
      set[n] = 0;
    }
  }
  if (!set[0]) std::snprintf(set, sizeof set, "%s", "ANSI_X3.4-1968");
  return set;
}

}  // namespace

bool userLanguageIsJapanese() {
  const char* name = firstSet("LC_ALL", "LC_MESSAGES", "LANG");
  return name && name[0] == 'j' && name[1] == 'a';
}

bool pathCodePageIsShiftJis() { return isShiftJisName(localeCharacterSet()); }

namespace {

// Names are taken as UTF-8 under a UTF-8 locale and under the plain C one
// (whose names are bytes the system gives no other meaning); a locale of
// another character set keeps them bytes.
bool pathsAreUtf8() {
  static const bool utf8 = [] {
    const char* set = localeCharacterSet();
    return strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "UTF8") == 0 ||
           strcasecmp(set, "ANSI_X3.4-1968") == 0 || strcasecmp(set, "ASCII") == 0;
  }();
  return utf8;
}

}  // namespace

char pathSeparator() { return '/'; }

int characterLength(const char* text) {
  unsigned char c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return 1;
  if (pathCodePageIsShiftJis()) {
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return lead && text[1] != 0 ? 2 : 1;
  }
  return pathsAreUtf8() ? utf8SequenceLength(reinterpret_cast<const unsigned char*>(text)) : 1;
}

namespace {

bool everythingToErrors = false;

FILE* reportStream() { return everythingToErrors ? stderr : stdout; }

bool isAsciiName(const char* set) { return strcasecmp(set, "ANSI_X3.4-1968") == 0 || strcasecmp(set, "ASCII") == 0; }

// The texts in the locale's character set; in the plain C locale (no LANG,
// as under cron) in UTF-8, which shows ASCII as it is and is what terminals
// take; never as Shift-JIS bytes where the locale is not Shift-JIS.
void writeText(FILE* stream, const char* text, size_t length) {
  bool ascii = true;
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) ascii = false;
  const char* set = localeCharacterSet();
  if (ascii || isShiftJisName(set)) {
    std::fwrite(text, 1, length, stream);
    return;
  }
  // a Shift-JIS byte is at most three bytes in UTF-8 (or four in UTF-16/32 sets)
  char small[1024];
  size_t outCapacity = length * 4 + 16;
  char* out = outCapacity <= sizeof small ? small : static_cast<char*>(std::malloc(outCapacity));
  if (!out) return;
  // a set that can't spell a character gets the whole text in UTF-8
  const char* targets[2] = {isAsciiName(set) ? "UTF-8" : set, "UTF-8"};
  for (const char* target : targets) {
    iconv_t cd = iconv_open(target, "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char* cursor = out;
    size_t outLeft = outCapacity;
    bool converted = iconv(cd, &in, &inLeft, &cursor, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (converted) {
      std::fwrite(out, 1, outCapacity - outLeft, stream);
      break;
    }
  }
  if (out != small) std::free(out);
}

}  // namespace

void consoleWrite(const char* text, size_t length) {
  if (!consoleTakenBySink(text, length, CONSOLE_TEXT)) writeText(reportStream(), text, length);
}

void consoleWritePath(const char* text, size_t length) {
  if (!consoleTakenBySink(text, length, CONSOLE_PATH)) std::fwrite(text, 1, length, reportStream());
}

void consoleFlush() {
  if (consoleHasSink()) return;
  std::fflush(stdout);
  std::fflush(stderr);
}

void consoleWriteError(const char* text, size_t length) {
  if (consoleTakenBySink(text, length, CONSOLE_ERROR_TEXT)) return;
  std::fflush(stdout);
  writeText(stderr, text, length);
}

void consoleWritePathError(const char* text, size_t length) {
  if (consoleTakenBySink(text, length, CONSOLE_ERROR_PATH)) return;
  std::fflush(stdout);
  std::fwrite(text, 1, length, stderr);
}

void consoleToErrorStream() {
  std::fflush(stdout);
  everythingToErrors = true;
}

// names are the system's bytes as they are
bool codePageTextToPathText(ByteBuffer*) { return true; }

void takeSystemArguments(int*, char***) {}

}  // namespace platform
