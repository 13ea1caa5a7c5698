// Finding an object: by number through the cross-reference, then its header.
#ifndef ORVANE_PDFREAD_OBJECT_LOOKUP_H
#define ORVANE_PDFREAD_OBJECT_LOOKUP_H

#include <cstdint>

#include "tool/pdfread/pdf_types.h"

constexpr int32_t DIAG_OBJECT_UNLISTED = -92;
// The entry of that number is free: no object stands behind it.
constexpr int32_t DIAG_OBJECT_FREE = -388;
// The object lives inside an object stream; lookupObject has no offset for it.
constexpr int32_t DIAG_OBJECT_COMPRESSED = -389;
// The source was cut short by another program while it was read.
constexpr int32_t DIAG_SOURCE_CUT = -390;

// Byte offset of the object in the SourceImage (0 or more), or a negative
// diagnostic code, also left in lastStatus: -92 when no section lists the
// number, DIAG_OBJECT_FREE, DIAG_OBJECT_COMPRESSED.
int64_t lookupObject(const XrefTable& table, int64_t objectNumber);

// First byte of the body of the object whose header "n g obj" stands at
// offset, or nullptr (code -96 to -101 in lastStatus).
const uint8_t* openObject(const uint8_t* imageStart, const uint8_t* imageEnd, int64_t offset, int64_t objectNumber);

// The one way to reach an object's body by its number: the first byte of the
// body, with *bufferEnd set to the end of the buffer that holds it; nullptr
// with the code of lookupObject or openObject in lastStatus.
const uint8_t* locateObjectBody(const SourceImage& image, const XrefTable& table, int64_t objectNumber,
                                const uint8_t** bufferEnd);

// A cache hint: the first bytes of the object of that number are fetched
// while other work goes on. Numbers without an offset in the image are
// passed over; nothing is read or changed.
void prefetchObject(const SourceImage& image, const XrefTable& table, int64_t objectNumber);

#endif
