// Reading one cross-reference stream section (/Type /XRef) into the merged
// cross-reference table.
#ifndef ORVANE_PDFREAD_XREF_STREAM_H
#define ORVANE_PDFREAD_XREF_STREAM_H

#include <cstdint>

#include "tool/pdfread/flate_decode.h"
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

// An /Encrypt entry of a trailer, its value at value: a null value is none;
// otherwise refs->encrypted is set and the first value met (the newest
// trailer's) noted. DIAG_ENCRYPTED unless the run keeps encryption (/e).
int32_t noteEncryptEntry(const uint8_t* begin, const uint8_t* value, const uint8_t* to, TrailerRefs* refs);

// Read the cross-reference stream whose object header stands at offset in
// the image [begin, end). Its entries go into table for every number that
// no newer section listed; with hybrid set (the stream named by a classic
// trailer's /XRefStm) they also take the place of free entries, which is how
// such a table hides the objects it can't describe. /Root and /Info go into
// refs while those are still -1. /Encrypt goes through noteEncryptEntry.
// Answers 0 or a negative code; the table keeps what
// earlier sections put into it either way.
int32_t readXrefStreamSection(const uint8_t* begin, const uint8_t* end, int64_t offset, bool hybrid,
                              XrefTable* table, TrailerRefs* refs, XrefStreamSection* section);

// The section at offset of a /Prev chain, which holds no "xref" keyword: a
// cross-reference stream. newest marks the first section of the chain.
// *prevOffset gets its /Prev (-1 at the chain's end).
int32_t readStreamSectionOfChain(const uint8_t* begin, const uint8_t* end, int64_t offset, bool newest,
                                 XrefTable* table, TrailerRefs* refs, int64_t* prevOffset);

// After a classic section whose "trailer" keyword stands at trailer: when its
// dictionary names /XRefStm, read that stream as the hybrid part of the
// section. Answers 0 also when there is none.
int32_t readHybridXrefStream(const uint8_t* begin, const uint8_t* end, const uint8_t* trailer, XrefTable* table,
                             TrailerRefs* refs);

// Make table->entries hold the numbers 0..highest, the new ones unlisted;
// grows at least by doubling so that many sections stay linear.
bool ensureXrefCapacity(XrefTable* table, int64_t highest);

// One entry of a cross-reference stream being written: type 0 free, 1 at an
// offset (second) with a generation (third), 2 in object stream second at index third.
struct XrefStreamRow {
  int64_t number;
  uint8_t type;
  uint64_t second;
  uint64_t third;
};

// Append the object "objectNumber 0 obj" of a cross-reference stream listing
// rows (ascending numbers) to out, with /Size size, the dictionary entries
// extraEntries (" /Root 1 0 R", may be empty) and, when compress is set,
// Flate over PNG "Up" rows. False when memory runs out.
bool appendXrefStreamObject(int64_t objectNumber, int64_t size, const XrefStreamRow* rows, size_t count,
                            const char* extraEntries, bool compress, ByteBuffer* out);

// The pieces of that object for a writer that compresses the rows itself:
// the field widths the rows need, the compressed form's lines (a filter byte
// and the row's difference to the row above, which *above holds and is left
// holding the last row), and the object around data made of them.
constexpr size_t XREF_ROW_MOST = 17;  // a type byte and two fields of 8
// Rows of offsets gain little from a slower level, which would cost most of
// the time of writing a large file.
constexpr int XREF_STREAM_LEVEL = DEFLATE_FAST_LEVEL;
void xrefRowWidths(const XrefStreamRow* rows, size_t count, int* secondWidth, int* thirdWidth);
void encodeXrefLines(const XrefStreamRow* rows, size_t count, int secondWidth, int thirdWidth, uint8_t* above,
                     uint8_t* out);
// rows nullptr: count rows numbered from 0.
bool appendXrefStreamWithData(int64_t objectNumber, int64_t size, const XrefStreamRow* rows, size_t count,
                              int secondWidth, int thirdWidth, const char* extraEntries, bool compressed,
                              const uint8_t* data, size_t dataLength, ByteBuffer* out);

#endif
