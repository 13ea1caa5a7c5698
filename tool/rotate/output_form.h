// Which writer a file's output takes: the full rewrite, or the update that
// keeps the source's bytes (asked for with /i, and the only form that
// leaves a signed source's signatures valid).
#ifndef ORVANE_ROTATE_OUTPUT_FORM_H
#define ORVANE_ROTATE_OUTPUT_FORM_H

#include "tool/workset/working_set.h"
#include "tool/write/lead_copy.h"
#include "tool/write/update_writer.h"

// rebuilt: the table was rebuilt, so the source can't take an update; early:
// the update's new file, begun ahead (dropped when the full writer writes);
// lead: the full output's first bytes, copied ahead (dropped by an update).
// Answers what the writer answers, or STATUS_SIGNED for a source whose
// signatures or certification no output could keep.
int writeChosenForm(WorkingSet* set, bool rebuilt, const char* outputPath, UpdateTarget* early, LeadCopy* lead);

// Begin the update's new file as soon as the source is loaded, with /i and
// an output that is not the source itself; a source that turns out to need
// the full writer drops it.
void beginEarlyUpdate(const WorkingSet& set, const char* outputPath, UpdateTarget* early);

// Begin the full output's copy ahead as soon as the table is read, without /i.
void beginEarlyOutput(const WorkingSet& set, const char* outputPath, LeadCopy* lead);

#endif
