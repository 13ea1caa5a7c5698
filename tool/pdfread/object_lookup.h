// Finding an object: by number through the cross-reference, then its header.
#ifndef ORVANE_PDFREAD_OBJECT_LOOKUP_H
#define ORVANE_PDFREAD_OBJECT_LOOKUP_H

#include <cstdint>

#include "tool/pdfread/pdf_types.h"

// Byte offset of the object in the SourceImage, or a negative diagnostic code.
int64_t lookupObject(const XrefTable& table, int64_t objectNumber);
// First byte of the body of the object whose header stands at offset, or
// nullptr (code in lastStatus).
const uint8_t* openObject(const uint8_t* imageStart, const uint8_t* imageEnd, int64_t offset, int64_t objectNumber);

#endif
