// The rebuild's scan: every object of a file from the first header to the
// last end, in file order, with the old trailers between them. A large file
// is scanned in pieces on several threads, and the pieces are joined so that
// the result is exactly what one thread's scan from the start gives.
#ifndef ORVANE_REPAIR_OBJECT_SCAN_H
#define ORVANE_REPAIR_OBJECT_SCAN_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"
#include "tool/pdfread/object_stream.h"
#include "tool/repair/repair_rules.h"

// The share of the file that one thread scans; a file of less than two
// shares is scanned by the calling thread alone.
constexpr size_t SCAN_PIECE_BYTES = size_t(4) << 20;

struct RebuildEntry {
  int64_t position;  // of the header in the source; -1 when not found
  uint32_t generation;
};

// What the scan learns of the document besides its objects.
struct ScanFindings {
  int64_t catalogNumber = 0;  // the last catalog by its type (or a member of an object stream)
  int64_t catalogGeneration = 0;
  int64_t untypedNumber = 0;  // the last dictionary that names a page tree by /Pages
  int64_t untypedGeneration = 0;
  int64_t untypedPages = -1;
  Array<OldTrailer> trailers;  // in file order
  size_t trailerCount = 0;
  Array<int64_t> opens;  // source offsets, ascending, where "endobj" is added to an open object
  size_t openCount = 0;
  bool xrefStream = false;
};

// What the scan of the objects found: every object's header by number, the
// members of object streams, and where the kept bytes begin and end.
struct ScanResult {
  Array<RebuildEntry> table;
  RebuildMembers members;
  ScanFindings found;
  int64_t highest = 0;
  int64_t largestNumber = 0;
  const uint8_t* start = nullptr;    // the new image's first source byte: junk before the header is left out
  const uint8_t* lastEnd = nullptr;  // just after the last object
};

// Every object from the first header to the last end, and the old trailers
// between them: 0, or a REBUILD_ code. pieceBytes is the share of one thread.
int scanObjects(const uint8_t* begin, const uint8_t* end, ScanResult* scan, size_t pieceBytes = SCAN_PIECE_BYTES);

// "/Encrypt" as a key in the bytes between objects (an old trailer).
bool namesEncryption(const uint8_t* from, const uint8_t* to);

template <typename T>
bool appendGrowing(Array<T>* array, size_t* count, const T& value) {
  if (*count == array->count()) {
    bool grown = array->empty() ? array->allocate(8) : array->grow(array->count());
    if (!grown) return false;
  }
  (*array)[(*count)++] = value;
  return true;
}

#endif
