// The output as an incremental update: the source's bytes unchanged, then
// the turned pages, the page copies and the information dictionary as
// objects of their own, and a cross-reference section for exactly these
// objects whose /Prev names the source's newest one.
#ifndef ORVANE_WRITE_UPDATE_WRITER_H
#define ORVANE_WRITE_UPDATE_WRITER_H

#include "tool/workset/working_set.h"

// Answers 0, 8 (the source was cut short while it was read), 9 (the output
// can't be created or written), 10 or 100 (stopped). Into a new file the
// source is copied by the system's copy call and the update follows; an
// output that is the source itself gets the update appended in place, cut
// back to the old length on any failure. On every answer but 0 outputPath
// is as it was.
int writeUpdate(WorkingSet* set, const char* outputPath);

#endif
