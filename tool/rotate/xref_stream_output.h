// Output of a source whose cross-reference is (partly) a stream: its object
// streams stay as they are, the objects that change leave them, and the new
// cross-reference is a stream too.
#ifndef ORVANE_ROTATE_XREF_STREAM_OUTPUT_H
#define ORVANE_ROTATE_XREF_STREAM_OUTPUT_H

#include <cstdint>

#include "platform/block.h"
#include "tool/rotate/working_set.h"

// The output needs a cross-reference stream: the source's newest section is
// one, or some object lives in an object stream (which no table can say).
bool writesXrefStream(const XrefTable& table);

// The rotated page i, which lives in an object stream, as an object of its
// own: "i 0 obj", its dictionary with the new /Rotate, "endobj".
bool separatedPageBytes(const WorkingSet& set, int64_t i, ByteBuffer* out);

// The cross-reference stream (object N+1) for the objects written at
// offsets (0: not written), then "startxref" and "%%EOF".
bool xrefStreamTail(const WorkingSet& set, const int64_t* offsets, int64_t xrefPosition, ByteBuffer* out);

#endif
