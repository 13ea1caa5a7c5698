// The output file: the source's header, every object once in ascending
// number with the new rotation entries and information dictionary, one
// cross-reference table, the trailer and "%%EOF".
#ifndef ORVANE_WRITE_OUTPUT_WRITER_H
#define ORVANE_WRITE_OUTPUT_WRITER_H

#include "tool/workset/working_set.h"

struct LeadCopy;

// Answers 0, 8 (the source was cut short while it was read), 9 (the output
// can't be created or written), 10, 100 (stopped) or
// WRITE_OBJECTS_ELSEWHERE: objects that the table lists stand neither at
// their offsets nor near them, and the file holds them elsewhere, so that
// only a rebuilt table can place them. The output is written beside
// outputPath under another name and moved over it only when complete; on
// every other answer outputPath is untouched and nothing is left behind.
constexpr int WRITE_OBJECTS_ELSEWHERE = -1;
// lead: a copy begun ahead for outputPath (tool/write/lead_copy.h), taken or dropped here; or nullptr.
int writeOutput(WorkingSet* set, const char* outputPath, LeadCopy* lead = nullptr);

#endif
