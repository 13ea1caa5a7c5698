#include "tool/pdfread/object_lookup.h"

#include "platform/platform.h"
#include "tool/pdfread/offset_repair.h"
#include "tool/pdfread/scan.h"

int64_t lookupObject(const XrefTable& table, int64_t objectNumber) {
  lastStatus = DIAG_OBJECT_UNLISTED;
  if (objectNumber < 0 || objectNumber > table.highest ||
      static_cast<uint64_t>(objectNumber) >= table.entries.count())
    return DIAG_OBJECT_UNLISTED;
  const XrefEntry& entry = table.entries[static_cast<size_t>(objectNumber)];
  switch (entry.kind) {
    case XREF_IN_USE:
      lastStatus = 0;
      return entry.offset;
    case XREF_FREE:
      lastStatus = DIAG_OBJECT_FREE;
      return DIAG_OBJECT_FREE;
    case XREF_COMPRESSED:
      lastStatus = DIAG_OBJECT_COMPRESSED;
      return DIAG_OBJECT_COMPRESSED;
    default:
      return DIAG_OBJECT_UNLISTED;
  }
}

namespace {

bool isDigit(uint8_t b) { return static_cast<uint8_t>(b - '0') < 10; }

// A header "n g obj" with single blanks, as nearly every writer puts it:
// the position just past "obj", the very one the token reading reaches;
// nullptr for any other shape, which the token reading then takes.
const uint8_t* plainHeaderEnd(const uint8_t* p, const uint8_t* end, int64_t objectNumber) {
  const uint8_t* q = p;
  int64_t value = 0;
  while (q < end && q - p < 18 && isDigit(*q)) value = value * 10 + (*q++ - '0');
  if (q == p || q >= end || *q != ' ' || value != objectNumber) return nullptr;
  const uint8_t* generation = ++q;
  while (q < end && q - generation < 18 && isDigit(*q)) ++q;
  if (q == generation || end - q < 4 || q[0] != ' ' || q[1] != 'o' || q[2] != 'b' || q[3] != 'j') return nullptr;
  return q + 4;
}

}  // namespace

const uint8_t* openObject(const uint8_t* imageStart, const uint8_t* imageEnd, int64_t offset, int64_t objectNumber) {
  if (offset < 0 || offset > imageEnd - imageStart) {
    lastStatus = -96;
    return nullptr;
  }
  const uint8_t* cursor = imageStart + offset;
  // "2 0 obj" inside "12 0 obj" is the header of another object
  if (offset > 0 && cursor < imageEnd && isDigit(*cursor) && isDigit(cursor[-1])) {
    lastStatus = -97;
    return nullptr;
  }
  if (const uint8_t* afterObj = plainHeaderEnd(cursor, imageEnd, objectNumber)) {
    cursor = afterObj;
    if (cursor >= imageEnd || skipSpaceAndComments(cursor, imageEnd) < 0) {
      lastStatus = -101;
      return nullptr;
    }
    lastStatus = 0;
    return cursor;
  }
  if (readNumber(cursor, imageEnd) != objectNumber || objectNumber < 0) {
    lastStatus = -97;
    return nullptr;
  }
  if (readNumber(cursor, imageEnd) < 0) {
    lastStatus = -98;
    return nullptr;
  }
  while (cursor < imageEnd && isWhiteSpace(*cursor)) ++cursor;
  if (cursor >= imageEnd) {
    lastStatus = -99;
    return nullptr;
  }
  if (imageEnd - cursor < 3 || cursor[0] != 'o' || cursor[1] != 'b' || cursor[2] != 'j') {
    lastStatus = -100;
    return nullptr;
  }
  cursor += 3;
  if (cursor >= imageEnd || skipSpaceAndComments(cursor, imageEnd) < 0) {
    lastStatus = -101;
    return nullptr;
  }
  lastStatus = 0;
  return cursor;
}

const uint8_t* locateObjectBody(const SourceImage& image, const XrefTable& table, int64_t objectNumber,
                                const uint8_t** bufferEnd) {
  // a source cut short reads as zeros from here on: nothing of it is an object
  if (platform::mappedFileCutSeen()) {
    lastStatus = DIAG_SOURCE_CUT;
    return nullptr;
  }
  int64_t offset = lookupObject(table, objectNumber);
  if (offset == DIAG_OBJECT_COMPRESSED) return locateCompressedBody(image, table, objectNumber, bufferEnd);
  if (offset < 0) return nullptr;
  const uint8_t* body = openObject(image.begin(), image.end(), offset, objectNumber);
  if (!body) {
    // an entry a few bytes off: the object's own header near it
    int32_t failure = lastStatus;
    int64_t near = findHeaderNear(image.begin(), image.end(), offset, objectNumber);
    body = near >= 0 ? openObject(image.begin(), image.end(), near, objectNumber) : nullptr;
    if (!body) lastStatus = failure;
  }
  if (body && bufferEnd) *bufferEnd = image.end();
  return body;
}

void prefetchObject(const SourceImage& image, const XrefTable& table, int64_t objectNumber) {
  if (objectNumber < 0 || static_cast<uint64_t>(objectNumber) >= table.entries.count()) return;
  const XrefEntry& entry = table.entries[static_cast<size_t>(objectNumber)];
  if (entry.kind != XREF_IN_USE || entry.offset < 0 || entry.offset >= image.length()) return;
#if defined(__GNUC__)
  const uint8_t* object = image.begin() + entry.offset;
  __builtin_prefetch(object);
  // a header and a small dictionary often cross into the next cache line
  if (image.length() - entry.offset > 64) __builtin_prefetch(object + 64);
#else
  (void)image;
#endif
}
