// The token scanners that the bracket scan and the dictionary reader share:
// byte classes (the one table of them that every reader of tokens, content
// streams too, looks up), filler, names, strings, values. Inline: they run
// per token of every dictionary read.
#ifndef ORVANE_PDFREAD_SCAN_TOKENS_H
#define ORVANE_PDFREAD_SCAN_TOKENS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tool/pdfread/scan.h"

namespace scan_tokens {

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
inline constexpr ByteClasses kClasses;

// The small scanners run per token of every dictionary read: inlined.
#if defined(__GNUC__)
#define SCAN_INLINE inline __attribute__((always_inline))
#else
#define SCAN_INLINE inline
#endif

inline bool endsToken(uint8_t byte) { return kClasses.bits[byte] != 0; }
inline bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
inline bool isSpace(uint8_t byte) { return kClasses.bits[byte] & CLASS_SPACE; }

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
inline const uint8_t* skipHexString(const uint8_t* p, const uint8_t* to) {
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
inline const uint8_t* skipCompound(const uint8_t* p, const uint8_t* to) {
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
SCAN_INLINE const uint8_t* skipValue(const uint8_t* p, const uint8_t* to) {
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

}  // namespace scan_tokens

#endif
