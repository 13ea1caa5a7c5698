// What the output writes otherwise than the source has it: turned pages,
// the /Kids entries that name page copies, and the repeated /Rotate entries
// that go when a page turns. Asked by the writer of every object.
#ifndef ORVANE_WORKSET_OBJECT_EDITS_H
#define ORVANE_WORKSET_OBJECT_EDITS_H

#include <cstddef>
#include <cstdint>

#include "tool/workset/working_set.h"

// The span edits of number, sorted by position: [*first, *first + count).
size_t spansOf(const WorkingSet& set, int64_t number, const SpanEdit** first);

// The object of the source whose bytes number stands for: itself or what the copy repeats.
inline int64_t sourceObjectOf(const WorkingSet& set, int64_t number) {
  return number > set.highestObject ? set.copySources[static_cast<size_t>(number - set.highestObject - 1)] : number;
}

inline bool pageTurns(const WorkingSet& set, int64_t number) {
  return pageWasRead(set, number) && set.pageRotation[number] != set.oldRotation[number];
}

// A tree object whose /Kids names copies.
bool namesCopies(const WorkingSet& set, int64_t number);

// Written otherwise than copied: a turned page, or a node whose /Kids names copies.
// Asked of every object: most files have no spans at all.
inline bool objectIsEdited(const WorkingSet& set, int64_t number) {
  return pageTurns(set, number) || (set.spanEditCount > 0 && namesCopies(set, number));
}

// Every edit of number lies in [from, to) of its buffer (positions as editStart counts them).
bool editsWithin(const WorkingSet& set, int64_t number, int64_t from, int64_t to);

#endif
