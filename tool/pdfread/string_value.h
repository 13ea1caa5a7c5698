// The bytes that a string token stands for: a literal string "( ... )" with
// its escapes, or a hexadecimal string "< ... >".
#ifndef ORVANE_PDFREAD_STRING_VALUE_H
#define ORVANE_PDFREAD_STRING_VALUE_H

#include <cstdint>

#include "platform/block.h"

// The string token at value ("(" or a single "<"): its bytes appended to out
// and the position just after it, or nullptr when it is no string, runs into
// end, or memory ran out.
const uint8_t* decodeStringValue(const uint8_t* value, const uint8_t* end, ByteBuffer* out);

// The token at p is a string: "(", or "<" not followed by another "<".
inline bool startsString(const uint8_t* p, const uint8_t* end) {
  return p < end && (*p == '(' || (*p == '<' && (end - p < 2 || p[1] != '<')));
}

#endif
