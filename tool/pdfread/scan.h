// Byte classes and the scanning helpers that the reader, the rotation stages
// and the writer use directly on the bytes of the source.
#ifndef ORVANE_PDFREAD_SCAN_H
#define ORVANE_PDFREAD_SCAN_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"

// Each thread's own status word: status codes (>= 0) and the reader's
// negative diagnostic codes; -1000 means an /Encrypt entry was met.
extern thread_local int32_t lastStatus;

constexpr int32_t DIAG_ENCRYPTED = -1000;
// A reading loop ended on a stop request.
constexpr int32_t DIAG_STOPPED = -1001;

bool isWhiteSpace(uint8_t byte);
bool isDelimiter(uint8_t byte);

// All ranges are half-open [cursor, end). Cursors passed by reference move.
int64_t skipSpaceAndComments(const uint8_t*& cursor, const uint8_t* end);
int64_t readNumber(const uint8_t*& cursor, const uint8_t* end);
bool findLastKeyword(const uint8_t* bufferStart, const uint8_t*& cursor, const char* keyword);

// What a search learnt of a literal string that runs to the end of its range:
// the "(" it opened at and every "(" within it that nothing closed, in order.
// A later string of that range opening at one of them runs to the end as
// well (its bytes nest as the first string's do), so it is not passed again.
struct UnclosedStrings {
  const uint8_t* to = nullptr;  // the range's end; nullptr while nothing is known
  Array<const uint8_t*> opens;
  size_t count = 0;
};

// From just after a "<<": the position of the ">>" that closes the
// dictionary, or nullptr. A scan that calls it for many dictionaries of one
// image passes known, so that no unclosed string is passed twice.
const uint8_t* findDictEnd(const uint8_t* from, const uint8_t* to, UnclosedStrings* known = nullptr);
// From the "(" at p: the position of the ")" that closes the literal string,
// or nullptr when the range ends first.
const uint8_t* skipLiteralString(const uint8_t* p, const uint8_t* end);
const uint8_t* skipLiteralString(const uint8_t* p, const uint8_t* end, UnclosedStrings* known);

#endif
