#include "tool/pdfread/declared_size.h"

#include <cstring>

#include "tool/pdfread/scan_tokens.h"

namespace {
// a value past this is no count of objects any file could hold
constexpr int64_t MOST_DECLARED = int64_t(1) << 40;
}  // namespace

int64_t declaredSizeInTail(const uint8_t* tail, size_t length) {
  static const char key[] = "/Size";
  const size_t keyLength = sizeof key - 1;
  int64_t largest = 0;
  for (size_t i = 0; i + keyLength < length; ++i) {
    if (tail[i] != '/' || std::memcmp(tail + i, key, keyLength) != 0) continue;
    size_t at = i + keyLength;
    // "/SizeX" and "/Size1" are other names
    if (!scan_tokens::endsToken(tail[at])) continue;
    while (at < length && scan_tokens::isSpace(tail[at])) ++at;
    int64_t value = 0;
    while (at < length && scan_tokens::isDigit(tail[at]) && value < MOST_DECLARED) value = value * 10 + (tail[at++] - '0');
    if (value > largest) largest = value;
  }
  return largest < MOST_DECLARED ? largest : MOST_DECLARED;
}
