// Pages that the tree lists at more than one position: every further
// position is a copy of the tree object under a number after the source's
// highest, and the /Kids entry of that position names the copy, so that each
// position turns as its own choice says. With them, the other spans of a
// tree object the output writes otherwise: a page's repeated /Rotate entries.
#ifndef ORVANE_ROTATE_PAGE_COPIES_H
#define ORVANE_ROTATE_PAGE_COPIES_H

#include <cstdint>

#include "platform/block.h"
#include "tool/workset/working_set.h"

// From the walk's repeated positions (set->pages): pageCopyCount,
// copySources and a span edit for each /Kids entry that names a copy. False
// without memory or when a reference lies in no buffer of its object.
bool planPageCopies(WorkingSet* set);

// Note a span of object to be written otherwise. False without memory.
bool notePageSpan(WorkingSet* set, const SpanEdit& edit);

// Put the spans in the order the writer takes them (by object, then position).
void orderPageSpans(WorkingSet* set);

#endif
