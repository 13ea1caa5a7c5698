// Reading one cross-reference stream section (/Type /XRef) into the merged
// cross-reference table.
#ifndef ORVANE_PDFREAD_XREF_STREAM_H
#define ORVANE_PDFREAD_XREF_STREAM_H

#include <cstdint>

#include "tool/pdfread/pdf_types.h"

constexpr int32_t DIAG_XREFSTM_OFFSET = -300;   // no object header at the section's offset
constexpr int32_t DIAG_XREFSTM_STREAM = -301;   // no stream there
constexpr int32_t DIAG_XREFSTM_TYPE = -302;     // the stream is no /Type /XRef
constexpr int32_t DIAG_XREFSTM_SIZE = -303;     // /Size missing or out of range
constexpr int32_t DIAG_XREFSTM_WIDTHS = -304;   // /W missing or out of range
constexpr int32_t DIAG_XREFSTM_INDEX = -305;    // /Index malformed or out of range
constexpr int32_t DIAG_XREFSTM_SHORT = -306;    // fewer decoded bytes than the entries need
constexpr int32_t DIAG_XREFSTM_PREV = -307;     // /Prev does not read
constexpr int32_t DIAG_XREFSTM_NO_MEMORY = -308;
constexpr int32_t DIAG_XREFSTM_DECODE = -309;   // the data would not decode (its own code is lost)

// What a section says besides its entries.
struct XrefStreamSection {
  int64_t objectNumber = -1;  // of the stream object itself
  int64_t prevOffset = -1;    // /Prev, -1 without
};

// Read the cross-reference stream whose object header stands at offset in
// the image [begin, end). Its entries go into table for every number that
// no newer section listed; with hybrid set (the stream named by a classic
// trailer's /XRefStm) they also take the place of free entries, which is how
// such a table hides the objects it can't describe. /Root and /Info go into
// refs while those are still -1. /Encrypt fails with DIAG_ENCRYPTED and sets
// refs->encrypted. Answers 0 or a negative code; the table keeps what
// earlier sections put into it either way.
int32_t readXrefStreamSection(const uint8_t* begin, const uint8_t* end, int64_t offset, bool hybrid,
                              XrefTable* table, TrailerRefs* refs, XrefStreamSection* section);

// Make table->entries hold the numbers 0..highest, the new ones unlisted;
// grows at least by doubling so that many sections stay linear.
bool ensureXrefCapacity(XrefTable* table, int64_t highest);

#endif
