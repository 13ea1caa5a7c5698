// The classic cross-reference table and trailer at the end of the output.
// A file of its own: inside the writer's loop the compiler takes the
// table's loop for cold code and formats every entry with divisions.
#ifndef ORVANE_WRITE_XREF_TABLE_OUTPUT_H
#define ORVANE_WRITE_XREF_TABLE_OUTPUT_H

#include <cstdint>

#include "tool/workset/working_set.h"
#include "tool/write/output_stream.h"

// "xref", an entry per number of the output (offsets 0: free), the trailer,
// "startxref" and "%%EOF". False without memory for the /ID.
bool writeTableAndTrailer(const WorkingSet& set, const int64_t* offsets, int64_t xrefPosition, OutputStream* out);

#endif
