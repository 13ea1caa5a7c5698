/*
 * Turns one string token into the bytes it denotes, in a single pass from the opening delimiter to
 * its close. The entry point picks the literal or the hexadecimal decoder by the first byte, and
 * both append to out as they go. A nullptr return can therefore leave the bytes decoded so far in
 * out.
 */
#include "tool/pdfread/string_value.h"

namespace {

int hexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isBlank(uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }

const uint8_t* decodeHex(const uint8_t* p, const uint8_t* end, ByteBuffer* out) {
  // -1 marks that no first digit is waiting, since 0 is a valid digit; "<4 1>" gives the one byte
  // 0x41.
  int high = -1;
  for (++p; p < end; ++p) {
    if (*p == '>') {
      // an odd last digit stands as if a 0 followed it
      if (high >= 0 && !out->appendByte(uint8_t(high << 4))) return nullptr;
      return p + 1;
    }
    if (isBlank(*p)) continue;
    int digit = hexDigit(*p);
    if (digit < 0) return nullptr;
    if (high < 0) {
      high = digit;
    } else {
      if (!out->appendByte(uint8_t(high << 4 | digit))) return nullptr;
      high = -1;
    }
  }
  return nullptr;
}

const uint8_t* decodeLiteral(const uint8_t* p, const uint8_t* end, ByteBuffer* out) {
  int depth = 1;
  for (++p; p < end; ++p) {
    uint8_t c = *p;
    if (c == '\\') {
      if (++p >= end) return nullptr;
      c = *p;
      static const char ESCAPES[] = "n\nr\rt\tb\bf\f((\\\\))";
      bool plain = false;
      for (const char* e = ESCAPES; *e; e += 2) {
        if (c == uint8_t(e[0])) {
          if (!out->appendByte(uint8_t(e[1]))) return nullptr;
          plain = true;
          break;
        }
      }
      if (plain) continue;
      if (c >= '0' && c <= '7') {
        int value = c - '0';
        // At most three octal digits are taken, so \0533 gives byte 43 and then "3"; the cast
        // below keeps the low eight bits, so \777 gives 255.
        for (int more = 0; more < 2 && p + 1 < end && p[1] >= '0' && p[1] <= '7'; ++more) value = value * 8 + (*++p - '0');
        if (!out->appendByte(uint8_t(value))) return nullptr;
      } else if (c == '\r') {
        // a backslash at a line end joins the lines
        if (p + 1 < end && p[1] == '\n') ++p;
      } else if (c != '\n' && !out->appendByte(c)) {
        return nullptr;  // any other escaped byte stands for itself
      }
      continue;
    }
    if (c == '(') ++depth;
    // Escaped parentheses never reach this count, so "(a(b)c)" ends at its second ")" and the
    // inner pair stays as data.
    if (c == ')' && --depth == 0) return p + 1;
    if (c == '\r') {
      // a line end in the string is one line feed, whatever its bytes
      if (p + 1 < end && p[1] == '\n') ++p;
      c = '\n';
    }
    if (!out->appendByte(c)) return nullptr;
  }
  return nullptr;
}

}  // namespace

const uint8_t* decodeStringValue(const uint8_t* value, const uint8_t* end, ByteBuffer* out) {
  if (!startsString(value, end)) return nullptr;
  return *value == '(' ? decodeLiteral(value, end, out) : decodeHex(value, end, out);
}
