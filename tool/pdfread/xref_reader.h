#ifndef ORVANE_PDFREAD_XREF_READER_H
#define ORVANE_PDFREAD_XREF_READER_H

#include "tool/pdfread/pdf_types.h"

// Follow "startxref" and the /Prev chain and merge every section into table.
// False with a negative code in lastStatus (DIAG_ENCRYPTED for /Encrypt);
// on failure table is empty.
bool readCrossReference(const SourceImage& image, XrefTable* table, TrailerRefs* refs);

#endif
