#ifndef ORVANE_PDFREAD_XREF_READER_H
#define ORVANE_PDFREAD_XREF_READER_H

#include <cstdint>

#include "tool/pdfread/pdf_types.h"

constexpr int32_t DIAG_XREF_NO_SECTION = -18;    // no section at an offset of the chain
constexpr int32_t DIAG_XREF_NO_MEMORY = -30;     // the table or the chain's bookkeeping can't grow
constexpr int32_t DIAG_XREF_LOOP = -86;          // /Prev leads back to a section already read
constexpr int32_t DIAG_XREF_NOTHING_LISTED = -88;  // the chain lists no object at all

// Follow "startxref" and the /Prev chain and merge every section into table.
// False with a negative code in lastStatus (DIAG_ENCRYPTED for /Encrypt);
// on failure table is empty.
bool readCrossReference(const SourceImage& image, XrefTable* table, TrailerRefs* refs);

#endif
