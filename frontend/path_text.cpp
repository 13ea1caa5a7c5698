// Path helpers that step over two-byte characters of the ANSI code page.
#include "frontend/path_text.h"

#include <windows.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

const char* findLastBackslash(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p != '\0'; p = CharNextA(p)) {
    if (*p == '\\') last = p;
  }
  return last;
}

bool endsWithBackslash(const char* path) {
  const char* lastChar = nullptr;
  for (const char* p = path; *p != '\0'; p = CharNextA(p)) lastChar = p;
  return lastChar != nullptr && *lastChar == '\\';
}

bool hasPdfExtension(const char* path) {
  // ".pdf" is all single-byte, and none of '.', 'p', 'd' is a lead byte, so
  // the last four bytes are the last four characters whenever they match
  size_t length = strlen(path);
  if (length < 4) return false;
  const char* tail = path + length - 4;
  static const char extension[] = ".pdf";
  for (int i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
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
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool joinPath(char* out, size_t size, const char* folder, const char* name) {
  int written = snprintf(out, size, "%s\\%s", folder, name);
  if (written < 0 || static_cast<size_t>(written) >= size) {
    if (size > 0) out[0] = '\0';
    return false;
  }
  return true;
}

bool copyText(char* out, size_t size, const char* text) {
  if (size == 0) return false;
  size_t used = 0;
  const char* p = text;
  while (*p != '\0') {
    const char* next = CharNextA(p);
    size_t step = static_cast<size_t>(next - p);
    if (used + step > size - 1) break;
    memcpy(out + used, p, step);
    used += step;
    p = next;
  }
  out[used] = '\0';
  return *p == '\0';
}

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
