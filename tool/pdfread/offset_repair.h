// Repair rule "entry a few bytes off": a cross-reference entry whose offset
// does not land on its object's header (a few bytes early or late, or on
// another object's header) takes the header of its own number nearest to
// that offset. Tried only where the listed offset fails.
#ifndef ORVANE_PDFREAD_OFFSET_REPAIR_H
#define ORVANE_PDFREAD_OFFSET_REPAIR_H

#include <cstdint>

// How far on either side of a listed offset the header is looked for.
constexpr int64_t NEAR_HEADER_WINDOW = 4096;

// The offset of the header "number g obj" nearest to offset, at most
// NEAR_HEADER_WINDOW bytes away, or -1 when there is none.
int64_t findHeaderNear(const uint8_t* begin, const uint8_t* end, int64_t offset, int64_t number);

// A header "number g obj" starts exactly at p: true, with its generation.
bool headerOfNumberAt(const uint8_t* begin, const uint8_t* end, const uint8_t* p, int64_t number,
                      uint32_t* generation);

#endif
