// Which object numbers the source holds anywhere, as the rebuild's scan
// finds them: asked about objects that the table lists where they are not,
// and made by one scan of the whole source at the first question.
#ifndef ORVANE_REPAIR_HELD_OBJECTS_H
#define ORVANE_REPAIR_HELD_OBJECTS_H

#include <cstdint>

#include "platform/block.h"
#include "tool/pdfread/offset_repair.h"
#include "tool/pdfread/pdf_types.h"

struct HeldObjects {
  Array<uint8_t> marks;  // by number 0..highest: a header of it was found
  bool scanned = false;
  HeaderIndex headers;  // for the entries that miss their objects: every header's place
};

// The source holds an object of number (at most highest) that the rebuild
// would find; also true when there is no memory to tell.
bool sourceHoldsObject(const SourceImage& source, int64_t highest, int64_t number, HeldObjects* held);

#endif
