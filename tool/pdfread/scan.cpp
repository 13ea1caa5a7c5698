#include "tool/pdfread/scan.h"

#include <cstddef>
#include <cstring>

#include "tool/pdfread/scan_tokens.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

thread_local int32_t lastStatus = 0;

using namespace scan_tokens;

namespace {

// The first byte from p that the dictionary-bracket scan must look at
// ("<", ">", "(" or "%"), or `to` when there is none.
inline const uint8_t* nextBracketScanByte(const uint8_t* p, const uint8_t* to) {
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('<');
  const __m128i close = _mm_set1_epi8('>');
  const __m128i string = _mm_set1_epi8('(');
  const __m128i comment = _mm_set1_epi8('%');
  while (to - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(bytes, close)),
                                _mm_or_si128(_mm_cmpeq_epi8(bytes, string), _mm_cmpeq_epi8(bytes, comment)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask) return p + __builtin_ctz(mask);
    p += 16;
  }
#else
  while (to - p >= 4 && !((kClasses.bits[p[0]] | kClasses.bits[p[1]] | kClasses.bits[p[2]] | kClasses.bits[p[3]]) &
                          CLASS_BRACKET_SCAN))
    p += 4;
#endif
  while (p < to && !(kClasses.bits[*p] & CLASS_BRACKET_SCAN)) ++p;
  return p;
}

}  // namespace

bool isWhiteSpace(uint8_t byte) { return kClasses.bits[byte] & 1; }
bool isDelimiter(uint8_t byte) { return kClasses.bits[byte] & 2; }

int64_t skipSpaceAndComments(const uint8_t*& cursor, const uint8_t* end) {
  const uint8_t* start = cursor;
  if (cursor >= end) return -1;
  while (true) {
    while (kClasses.bits[*cursor] & 1) {
      if (++cursor >= end) return -1;
    }
    if (*cursor != '%') break;
    while (*cursor != '\r' && *cursor != '\n') {
      if (++cursor >= end) return -1;
    }
  }
  return cursor - start;
}

int64_t readNumber(const uint8_t*& cursor, const uint8_t* end) {
  lastStatus = 0;
  if (cursor >= end) {
    lastStatus = -9;
    return -1;
  }
  if (skipSpaceAndComments(cursor, end) < 0) {
    lastStatus = -10;
    return -1;
  }
  // readers take "+0" and "-0" as 0; a negative number is none of the
  // counts, offsets or object numbers this reads
  const uint8_t* p = cursor;
  bool negative = false;
  if ((*p == '+' || *p == '-') && end - p > 1) negative = *p++ == '-';
  if (!isDigit(*p)) {
    lastStatus = -11;
    return -1;
  }
  int64_t value = 0;
  bool tooLarge = false;
  // eighteen digits can't pass the limit below: no check for them
  const uint8_t* unchecked = end - p > 18 ? p + 18 : end;
  while (p < unchecked && isDigit(*p)) value = value * 10 + (*p++ - '0');
  while (p < end && isDigit(*p)) {
    // offsets and counts of any real file stay far below this
    if (value > (INT64_C(999999999999999999) - (*p - '0')) / 10) tooLarge = true;
    if (!tooLarge) value = value * 10 + (*p - '0');
    ++p;
  }
  if (p >= end) {
    lastStatus = -12;
    return -1;
  }
  if (!endsToken(*p) || tooLarge) {
    lastStatus = -13;
    return -1;
  }
  if (negative && value != 0) {
    lastStatus = -11;
    return -1;
  }
  cursor = p;
  return value;
}

bool findLastKeyword(const uint8_t* bufferStart, const uint8_t*& cursor, const char* keyword) {
  lastStatus = 0;
  size_t length = std::strlen(keyword);
  if (length == 0) {
    lastStatus = -13;
    return false;
  }
  const uint8_t* limit = cursor;  // the keyword must end at or before this
  while (true) {
    const uint8_t* found = nullptr;
    if (limit - bufferStart >= static_cast<ptrdiff_t>(length)) {
      for (const uint8_t* q = limit - length;; --q) {
        if (*q == static_cast<uint8_t>(keyword[0]) && std::memcmp(q, keyword, length) == 0 &&
            (q == bufferStart || isWhiteSpace(q[-1])) &&
            (q + length == limit || isWhiteSpace(q[length]) || q[length] == '%')) {
          found = q;
          break;
        }
        if (q == bufferStart) break;
      }
    }
    if (!found) {
      lastStatus = -14;
      return false;
    }
    // a keyword after a "%" on its own line is commented out: look before the "%"
    const uint8_t* back = found;
    while (back > bufferStart && back[-1] != '\r' && back[-1] != '\n' && back[-1] != '%') --back;
    if (back > bufferStart && back[-1] == '%') {
      limit = back - 1;
      continue;
    }
    cursor = found;
    return true;
  }
}

const uint8_t* skipLiteralString(const uint8_t* p, const uint8_t* end) {
  int64_t depth = 1;
  for (++p; p < end; ++p) {
    uint8_t c = *p;
    if (c == '\\') {
      if (++p >= end) return nullptr;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return p;
    }
  }
  return nullptr;
}

namespace {

bool knownOpen(const UnclosedStrings& known, const uint8_t* p) {
  size_t low = 0, high = known.count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (known.opens[middle] < p) low = middle + 1;
    else high = middle;
  }
  return low < known.count && known.opens[low] == p;
}

// The string from the "(" at p runs to end: the "(" in it left open there go
// to known. Never more of them than the bytes' size in memory: past that
// nothing is known.
void noteUnclosedString(const uint8_t* p, const uint8_t* end, UnclosedStrings* known) {
  known->to = nullptr;
  known->count = 0;
  Array<const uint8_t*>& opens = known->opens;
  const size_t most = static_cast<size_t>(end - p) / sizeof(const uint8_t*) + 1;
  size_t count = 0;
  for (; p < end; ++p) {
    uint8_t c = *p;
    if (c == '\\') {
      if (++p >= end) break;
    } else if (c == '(') {
      if (count == most) return;
      if (count == opens.count() && !(opens.empty() ? opens.allocate(64) : opens.grow(opens.count()))) return;
      opens[count++] = p;
    } else if (c == ')') {
      if (--count == 0) return;  // it closes after all
    }
  }
  known->count = count;
  known->to = end;
}

}  // namespace

const uint8_t* skipLiteralString(const uint8_t* p, const uint8_t* end, UnclosedStrings* known) {
  if (!known) return skipLiteralString(p, end);
  if (known->to == end && knownOpen(*known, p)) return nullptr;
  const uint8_t* close = skipLiteralString(p, end);
  // the earliest string found to run to the end tells of the most strings after it
  if (!close && (known->to != end || p < known->opens[0])) noteUnclosedString(p, end, known);
  return close;
}

const uint8_t* findDictEnd(const uint8_t* from, const uint8_t* to, UnclosedStrings* known) {
  // hexadecimal strings are passed over so that their ">" is never taken for half a bracket
  int64_t depth = 0;
  const uint8_t* p = from;
  while (true) {
    p = nextBracketScanByte(p, to);
    if (p >= to) return nullptr;
    uint8_t c = *p;
    if (c == '>') {
      if (p + 1 >= to) return nullptr;
      if (p[1] == '>') {
        if (depth == 0) return p;
        --depth;
        p += 2;
      } else {
        ++p;
      }
    } else if (c == '<') {
      if (p + 1 >= to) return nullptr;
      if (p[1] == '<') {
        ++depth;
        p += 2;
      } else {
        p = skipHexString(p, to);
        if (!p) return nullptr;
      }
    } else if (c == '(') {
      p = skipLiteralString(p, to, known);
      if (!p) return nullptr;
      ++p;
    } else {  // "%": a comment runs to the line end
      while (p < to && *p != '\r' && *p != '\n') ++p;
    }
  }
}
