// The tool's texts are UTF-8 on Windows and meet the system in UTF-16, so
// that every name reaches the file calls whole, whatever the code page.
#ifndef ORVANE_PLATFORM_WIN32_WIDE_TEXT_H
#define ORVANE_PLATFORM_WIN32_WIDE_TEXT_H

#include <windows.h>

#include <cstddef>

namespace platform {

// Room for the longest path the tool opens, with its "\\?\" form and more.
enum { WIDE_PATH_CHARS = 4096 };

// A UTF-8 text as UTF-16; ok is false when it is no UTF-8 or does not fit,
// and text is then empty, so a call on it finds nothing.
struct WidePath {
  wchar_t text[WIDE_PATH_CHARS];
  bool ok;
  explicit WidePath(const char* utf8);
};

// UTF-16 text as UTF-8 into out (terminator included); answers the length in
// bytes, or -1 when it does not fit.
long toUtf8(const wchar_t* wide, char* out, size_t outSize);

}  // namespace platform

#endif
