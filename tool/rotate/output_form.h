// Which writer a file's output takes: the full rewrite, or the update that
// keeps the source's bytes (asked for with /i, and the only form that
// leaves a signed source's signatures valid).
#ifndef ORVANE_ROTATE_OUTPUT_FORM_H
#define ORVANE_ROTATE_OUTPUT_FORM_H

#include "tool/workset/working_set.h"

// rebuilt: the table was rebuilt, so the source can't take an update. Answers
// what the writer answers, or STATUS_SIGNED for a source whose signatures or
// certification no output could keep.
int writeChosenForm(WorkingSet* set, bool rebuilt, const char* outputPath);

#endif
