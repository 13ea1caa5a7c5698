// Objects that the cross-reference lists but that stand neither at their
// offsets nor near them, and whether the file holds them anywhere else: the
// rebuild's scan would find those, so their file is rebuilt.
#ifndef ORVANE_ROTATE_UNPLACED_OBJECTS_H
#define ORVANE_ROTATE_UNPLACED_OBJECTS_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"
#include "tool/pdfread/pdf_types.h"

struct UnplacedObjects {
  Array<int64_t> numbers;
  size_t used = 0;
  // False when no memory is left for one more.
  bool note(int64_t number);
  size_t count() const { return used; }
};

// One pass of the rebuild's scan over the whole source: some object header
// of one of the numbers stands in it.
bool sourceHoldsAny(const SourceImage& source, const UnplacedObjects& unplaced);

#endif
