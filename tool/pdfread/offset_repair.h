// Repair rule "entry a few bytes off": a cross-reference entry whose offset
// does not land on its object's header (a few bytes early or late, or on
// another object's header) takes the header of its own number nearest to
// that offset. Tried only where the listed offset fails.
#ifndef ORVANE_PDFREAD_OFFSET_REPAIR_H
#define ORVANE_PDFREAD_OFFSET_REPAIR_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"

// How far on either side of a listed offset the header is looked for.
constexpr int64_t NEAR_HEADER_WINDOW = 4096;

struct HeaderPlace {
  int64_t number;
  int64_t offset;
};

// Every header of an image, by number and then offset, for the searches of
// one pass over the table to share: made by one scan of the image once their
// windows would have passed more bytes than the image holds, so that many
// entries that miss their objects cost no more than the image's length.
struct HeaderIndex {
  Array<HeaderPlace> headers;
  size_t count = 0;
  int64_t searched = 0;  // bytes the window searches have passed so far
  bool built = false;
  bool usable = false;  // built, with the memory it needs
};

// The offset of the header "number g obj" nearest to offset, at most
// NEAR_HEADER_WINDOW bytes away (the earlier of two as near), or -1 when
// there is none. A pass that asks of many entries passes index.
int64_t findHeaderNear(const uint8_t* begin, const uint8_t* end, int64_t offset, int64_t number,
                       HeaderIndex* index = nullptr);

// A header "number g obj" starts exactly at p: true, with its generation.
bool headerOfNumberAt(const uint8_t* begin, const uint8_t* end, const uint8_t* p, int64_t number,
                      uint32_t* generation);

#endif
