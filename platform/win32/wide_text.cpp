/*
 * Converts terminated text between UTF-8 and UTF-16, reporting failure through ok or -1.
 */
#include "platform/win32/wide_text.h"

namespace platform {

WidePath::WidePath(const char* utf8) {
  ok = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, text, WIDE_PATH_CHARS) > 0;
  if (!ok) text[0] = 0;
}

long toUtf8(const wchar_t* wide, char* out, size_t outSize) {
  if (outSize == 0 || outSize > 0x7FFFFFFF) return -1;
  int written = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, static_cast<int>(outSize), nullptr, nullptr);
  if (written <= 0) {
    out[0] = 0;
    return -1;
  }
  // The count includes the terminator: "abc" gives 4, answered as 3.
  return written - 1;
}

}  // namespace platform
