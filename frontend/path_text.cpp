// Path helpers over UTF-16 texts.
#include "frontend/path_text.h"

#include <windows.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

// Works on zero-terminated strings in buffers that the caller owns, and keeps no state between
// calls. Sizes count characters with the terminator, not bytes. When a result doesn't fit, the
// writers differ: joinPath empties out, copyText keeps the cut text, and defaultOutputPath leaves
// out untouched.
const wchar_t* findLastBackslash(const wchar_t* path) { return wcsrchr(path, L'\\'); }

bool endsWithBackslash(const wchar_t* path) {
  size_t length = wcslen(path);
  return length > 0 && path[length - 1] == L'\\';
}

bool hasPdfExtension(const wchar_t* path) {
  size_t length = wcslen(path);
  // Checked first, since tail would otherwise point before the start of path.
  if (length < 4) return false;
  const wchar_t* tail = path + length - 4;
  static const wchar_t extension[] = L".pdf";
  for (int i = 0; i < 4; ++i) {
    wchar_t c = tail[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != extension[i]) return false;
  }
  return true;
}

int readDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Once past INT_MAX + 1 the value stops growing but the digits are still consumed, so no
    // length of input overflows it: 99999999999 stays at 9999999999 and is clamped below.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool joinPath(wchar_t* out, size_t size, const wchar_t* folder, const wchar_t* name) {
  size_t folderLength = wcslen(folder), nameLength = wcslen(name);
  if (size == 0) return false;
  if (folderLength + 1 + nameLength + 1 > size) {
    out[0] = L'\0';
    return false;
  }
  // The lengths were taken before this write, so folder may be out itself.
  memmove(out, folder, folderLength * sizeof(wchar_t));
  out[folderLength] = L'\\';
  memmove(out + folderLength + 1, name, (nameLength + 1) * sizeof(wchar_t));
  return true;
}

bool copyText(wchar_t* out, size_t size, const wchar_t* text) {
  if (size == 0) return false;
  size_t length = wcslen(text);
  bool whole = length < size;
  if (!whole) {
    length = size - 1;
    // With size 1 nothing is kept, and the length test stops a read before text.
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;  // a pair stays whole
  }
  memmove(out, text, length * sizeof(wchar_t));
  out[length] = L'\0';
  return whole;
}

// The caller's numbers are changed too: 7 and 3 come back as 3 and 7, with "/p3-7" in out.
bool formatPageSwitch(char* out, size_t size, int* first, int* last) {
  if (*first < 0) *first = 0;
  if (*last < 0) *last = 0;
  if (*first > 0 && *last > 0 && *first > *last) {
    int swap = *first;
    *first = *last;
    *last = swap;
  }
  if (*first > 0 && *last > 0) {
    snprintf(out, size, "/p%d-%d", *first, *last);
  } else if (*first > 0) {
    snprintf(out, size, "/p%d-", *first);
  } else if (*last > 0) {
    snprintf(out, size, "/p-%d", *last);
  } else {
    if (size > 0) out[0] = '\0';
    return false;
  }
  return true;
}

bool defaultOutputPath(const wchar_t* source, wchar_t* out, size_t size) {
  size_t length = wcslen(source);
  // Takes off at most what is there, as an unsigned length below 4 would wrap.
  length -= length < 4 ? length : 4;
  // 253 characters stay as they are, while 254 become 252.
  if (length > 253) {
    length = 252;
    // a cut that reaches the folder names no output: the tool refuses it too
    const wchar_t* folderEnd = findLastBackslash(source);
    if (folderEnd != nullptr && static_cast<size_t>(folderEnd - source) >= length) return false;
  }
  static const wchar_t suffix[] = L"-r.pdf";
  if (length + 6 + 1 > size) return false;
  memmove(out, source, length * sizeof(wchar_t));
  // sizeof counts the terminator, so this also ends the string.
  memcpy(out + length, suffix, sizeof suffix);
  return true;
}
