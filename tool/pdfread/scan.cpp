#include "tool/pdfread/scan.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

thread_local int32_t lastStatus = 0;

namespace {

// One table for the byte classes: bit 1 white space, bit 2 delimiter, bit 4
// a byte that the dictionary-bracket scan has to look at.
constexpr uint8_t CLASS_SPACE = 1;
constexpr uint8_t CLASS_DELIMITER = 2;
constexpr uint8_t CLASS_BRACKET_SCAN = 4;
struct ByteClasses {
  uint8_t bits[256];
  constexpr ByteClasses() : bits() {
    const char space[] = {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20};
    for (char c : space) bits[static_cast<uint8_t>(c)] |= CLASS_SPACE;
    const char delimiters[] = "()<>[]{}/%";
    for (int i = 0; delimiters[i]; ++i) bits[static_cast<uint8_t>(delimiters[i])] |= CLASS_DELIMITER;
    const char scanned[] = "<>(%";
    for (int i = 0; scanned[i]; ++i) bits[static_cast<uint8_t>(scanned[i])] |= CLASS_BRACKET_SCAN;
  }
};
constexpr ByteClasses kClasses;

// The small scanners run per token of every dictionary read: inlined.
#if defined(__GNUC__)
#define SCAN_INLINE inline __attribute__((always_inline))
#else
#define SCAN_INLINE inline
#endif

inline bool endsToken(uint8_t byte) { return kClasses.bits[byte] != 0; }
inline bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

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

// Past white space and comments from p; nullptr when the range ends first
// (a comment without a line end before `to` included).
SCAN_INLINE const uint8_t* skipFiller(const uint8_t* p, const uint8_t* to) {
  while (p < to) {
    uint8_t c = *p;
    if (kClasses.bits[c] & 1) {
      ++p;
    } else if (c == '%') {
      while (p < to && *p != '\r' && *p != '\n') ++p;
      if (p >= to) return nullptr;
    } else {
      return p;
    }
  }
  return nullptr;
}

// Past a regular token (a name's bytes after "/", a number, a keyword).
SCAN_INLINE const uint8_t* skipRegular(const uint8_t* p, const uint8_t* to) {
  while (p < to && !endsToken(*p)) ++p;
  return p;
}

// From the "<" of a hexadecimal string: just past its ">", or nullptr.
const uint8_t* skipHexString(const uint8_t* p, const uint8_t* to) {
  const void* close = std::memchr(p + 1, '>', static_cast<size_t>(to - p - 1));
  return close ? static_cast<const uint8_t*>(close) + 1 : nullptr;
}

// Past a regular token, as skipRegular, telling in one pass whether it is
// digits only (and not empty).
SCAN_INLINE const uint8_t* skipToken(const uint8_t* p, const uint8_t* to, bool* digits) {
  const uint8_t* q = p;
  while (q < to && isDigit(*q)) ++q;
  *digits = q != p;
  if (q < to && !endsToken(*q)) {
    *digits = false;
    q = skipRegular(q + 1, to);
  }
  return q;
}

// From the opening "[" or "<<" at p: just past the bracket that closes it,
// counting both kinds together. Iterative, so no nesting depth can exhaust
// the stack.
const uint8_t* skipCompound(const uint8_t* p, const uint8_t* to) {
  int64_t depth = 0;
  while (p < to) {
    uint8_t c = *p;
    if (c == '(') {
      p = skipLiteralString(p, to);
      if (!p) return nullptr;
      ++p;
    } else if (c == '%') {
      p = skipFiller(p, to);
      if (!p) return nullptr;
    } else if (c == '<') {
      if (p + 1 < to && p[1] == '<') {
        ++depth;
        p += 2;
      } else {
        p = skipHexString(p, to);
        if (!p) return nullptr;
      }
    } else if (c == '[') {
      ++depth;
      ++p;
    } else if (c == '>' || c == ']') {
      p += (c == '>' && p + 1 < to && p[1] == '>') ? 2 : 1;
      if (--depth == 0) return p;
    } else {
      ++p;
    }
  }
  return nullptr;
}

// One value of a dictionary at p (after white space and comments): just past
// it, p itself when a ">>" stands there (the value is missing), or nullptr
// when the range ends inside it. A reference "n g R" is one value.
const uint8_t* skipValue(const uint8_t* p, const uint8_t* to) {
  p = skipFiller(p, to);
  if (!p) return nullptr;
  uint8_t c = *p;
  if (c == '(') {
    p = skipLiteralString(p, to);
    return p ? p + 1 : nullptr;
  }
  if (c == '[') return skipCompound(p, to);
  if (c == '<') {
    if (p + 1 < to && p[1] == '<') return skipCompound(p, to);
    return skipHexString(p, to);
  }
  if (c == '>') return p;
  if (c == '/') return skipRegular(p + 1, to);
  if (endsToken(c)) return p + 1;  // a stray ")", "]", "{" or "}"
  bool digits;
  const uint8_t* e = skipToken(p, to, &digits);
  if (!digits) return e;
  // a number may be the first of "n g R"
  const uint8_t* g = skipFiller(e, to);
  if (!g) return e;
  const uint8_t* ge = skipToken(g, to, &digits);
  if (!digits) return e;
  const uint8_t* r = skipFiller(ge, to);
  if (!r || *r != 'R' || (r + 1 < to && !endsToken(r[1]))) return e;
  return r + 1;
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

// The next token in key position among the dictionary's own entries, from
// p: its first byte, with *tokenEnd just past it; nullptr with *failure set
// when the dictionary or the range ends first. Non-names in key position
// are passed over.
SCAN_INLINE const uint8_t* nextKeyToken(const uint8_t* p, const uint8_t* to, const uint8_t** tokenEnd, int32_t* failure) {
  *failure = -2;
  while (true) {
    p = skipFiller(p, to);
    if (!p) return nullptr;
    uint8_t c = *p;
    if (c == '>') {
      if (p + 1 < to && p[1] == '>') return nullptr;  // the dictionary ends here
      ++p;
      continue;
    }
    if (c != '/') {
      // not a key where a key belongs: pass over it and look again
      const uint8_t* next = skipValue(p, to);
      if (!next) return nullptr;
      p = next == p ? p + 1 : next;
      continue;
    }
    *tokenEnd = skipRegular(p + 1, to);
    return p;
  }
}

// Where the entries of a dictionary begin: a range handed over from the
// dictionary's own "<<" is taken as its inside.
const uint8_t* entriesStart(const uint8_t* from, const uint8_t* to) {
  const uint8_t* p = skipFiller(from, to);
  if (p && p + 1 < to && p[0] == '<' && p[1] == '<') p += 2;
  return p;
}

// The token [p, e) spells the whole key and no ")" follows it. A token's
// bytes are never NUL (white space ends it), so the key's terminator stops
// the comparison and no length of the key is needed.
SCAN_INLINE bool tokenIsKey(const uint8_t* p, const uint8_t* e, const uint8_t* to, const char* key) {
  const size_t length = static_cast<size_t>(e - p);
  for (size_t i = 0; i < length; ++i)
    if (static_cast<uint8_t>(key[i]) != p[i]) return false;
  return key[length] == 0 && (e == to || *e != ')');
}

}  // namespace

const uint8_t* findKey(const char* key, const uint8_t* from, const uint8_t* to) {
  lastStatus = -2;
  const uint8_t* p = entriesStart(from, to);
  if (!p) return nullptr;
  while (true) {
    const uint8_t* e = nullptr;
    int32_t failure = 0;
    p = nextKeyToken(p, to, &e, &failure);
    if (!p) {
      lastStatus = failure;
      return nullptr;
    }
    if (tokenIsKey(p, e, to, key)) {
      lastStatus = 0;
      return p;
    }
    if (e >= to) {
      lastStatus = -3;
      return nullptr;
    }
    p = skipValue(e, to);
    if (!p) return nullptr;
  }
}

int findKeys(const char* const* keys, int count, const uint8_t* from, const uint8_t* to, const uint8_t** found) {
  if (count > 16) count = 16;
  // the keys' second bytes, so that most tokens need no comparison at all
  uint64_t secondBytes = 0;
  for (int i = 0; i < count; ++i) {
    found[i] = nullptr;
    if (keys[i][0]) secondBytes |= UINT64_C(1) << (static_cast<uint8_t>(keys[i][1]) & 63);
  }
  lastStatus = 0;
  int hits = 0;
  const uint8_t* p = entriesStart(from, to);
  while (p && hits < count) {
    const uint8_t* e = nullptr;
    int32_t failure = 0;
    p = nextKeyToken(p, to, &e, &failure);
    if (!p) break;
    const bool candidate = e - p < 2 || ((secondBytes >> (p[1] & 63)) & 1);
    for (int i = 0; candidate && i < count; ++i) {
      if (!found[i] && tokenIsKey(p, e, to, keys[i])) {
        found[i] = p;
        ++hits;
        break;
      }
    }
    p = e < to ? skipValue(e, to) : nullptr;
  }
  return hits;
}

const uint8_t* findDictEnd(const uint8_t* from, const uint8_t* to, const char* closing, const char* opening) {
  const bool brackets = closing[0] == '>' && closing[1] == '>' && closing[2] == 0 && opening[0] == '<' &&
                        opening[1] == '<' && opening[2] == 0;
  int64_t depth = 0;
  const uint8_t* p = from;
  if (brackets) {
    // the only form in use: dictionary brackets, with hexadecimal strings
    // passed over so that their ">" is never taken for half a bracket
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
        p = skipLiteralString(p, to);
        if (!p) return nullptr;
        ++p;
      } else {  // "%": a comment runs to the line end
        while (p < to && *p != '\r' && *p != '\n') ++p;
      }
    }
  }
  const size_t closeLength = std::strlen(closing);
  const size_t openLength = std::strlen(opening);
  while (true) {
    p = skipFiller(p, to);
    if (!p) return nullptr;
    const size_t left = static_cast<size_t>(to - p);
    if (left >= closeLength && std::memcmp(p, closing, closeLength) == 0 &&
        (brackets || left == closeLength || endsToken(p[closeLength]))) {
      if (depth == 0) return p;
      --depth;
      p += closeLength;
      continue;
    }
    if (left >= openLength && std::memcmp(p, opening, openLength) == 0 &&
        (brackets || left == openLength || endsToken(p[openLength]))) {
      ++depth;
      p += openLength;
      continue;
    }
    uint8_t c = *p;
    if (c == '(') {
      p = skipLiteralString(p, to);
      if (!p) return nullptr;
      ++p;
    } else if (brackets && c == '<') {
      p = skipHexString(p, to);
      if (!p) return nullptr;
    } else if (endsToken(c)) {
      ++p;
    } else {
      p = skipRegular(p, to);
    }
  }
}
