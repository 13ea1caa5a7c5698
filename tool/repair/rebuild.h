// A new image of a source whose cross-reference can't be read: the objects
// found by scanning, a fresh cross-reference table and a trailer.
#ifndef ORVANE_REPAIR_REBUILD_H
#define ORVANE_REPAIR_REBUILD_H

#include <cstddef>
#include <cstdint>

#include "tool/pdfread/object_end.h"
#include "tool/pdfread/pdf_types.h"
#include "tool/repair/object_scan.h"

constexpr int REBUILD_NO_MEMORY = -1;
constexpr int REBUILD_NO_OBJECT = -4;
constexpr int REBUILD_FIRST_OBJECT_OPEN = -5;
// The file holds an encryption dictionary or a trailer that names one: it
// must not be written out as if it were plain. The image is left as it was.
constexpr int REBUILD_ENCRYPTED = -20;
constexpr int REBUILD_STOPPED = -21;  // a stop request came while the objects were scanned

// Replace image by the rebuilt one and answer 0, or answer a negative code
// and leave image unchanged. pieceBytes: the share of the file that one
// thread of the scan takes (SIZE_MAX: one thread scans it all).
int rebuildCrossReference(SourceImage* image, size_t pieceBytes = SCAN_PIECE_BYTES);

// What the search read of a header: its numbers and where its "obj" stands.
struct HeaderFound {
  int64_t number = 0;
  int64_t generation = 0;
  const uint8_t* keyword = nullptr;
};

// The next "n g obj" from p: 0 with *header on its first digit, or a
// negative code when none stands before end. Stream data is passed over.
int findObjectHeader(const uint8_t* p, const uint8_t* end, const uint8_t** header, ScanMemo* memo = nullptr,
                     HeaderFound* found = nullptr);

struct ObjectExtent {
  const uint8_t* end = nullptr;       // just after "endobj", or where an open object ends
  bool open = false;                  // no "endobj": the next part of the file begins at end
  bool catalog = false;               // a "/Catalog" name stands in it
  const uint8_t* dictFrom = nullptr;  // the object's own dictionary, when it is one
  const uint8_t* dictTo = nullptr;
};

// From an object's header: 0 and its extent, or a negative code. An object
// whose end is not found ends, open, where the next object header, "xref",
// "trailer" or "startxref" begins.
// found: what findObjectHeader read of this header, so that it is not read again.
int findObjectEnd(const uint8_t* header, const uint8_t* end, ObjectExtent* extent, ScanMemo* memo = nullptr,
                  const HeaderFound* found = nullptr);

#endif
