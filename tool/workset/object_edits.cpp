/*
 * Looks up an object's edits in the span table and judges them, telling whether a kid is renamed
 * and whether the edits fit a byte range. Both checks go through spansOf, whose binary search
 * needs spanEdits sorted by object; the range check needs them sorted by position too.
 */
#include "tool/workset/object_edits.h"

#include <algorithm>

// The spans of number: [*first, *first + count).
size_t spansOf(const WorkingSet& set, int64_t number, const SpanEdit** first) {
  // Leaves *first untouched, so callers start it at nullptr and go by the count.
  if (set.spanEditCount == 0) return 0;
  const SpanEdit* begin = set.spanEdits.data();
  const SpanEdit* end = begin + set.spanEditCount;
  const SpanEdit* at =
      std::lower_bound(begin, end, number, [](const SpanEdit& e, int64_t n) { return e.object < n; });
  const SpanEdit* past = at;
  while (past < end && past->object == number) ++past;
  *first = at;
  return static_cast<size_t>(past - at);
}

bool namesCopies(const WorkingSet& set, int64_t number) {
  const SpanEdit* first = nullptr;
  // dropped spans alone (a page's repeated /Rotate entries) matter only when the page turns
  const size_t count = spansOf(set, number, &first);
  for (size_t k = 0; k < count; ++k)
    if (first[k].newNumber != SPAN_DROPPED) return true;
  return false;
}

bool editsWithin(const WorkingSet& set, int64_t number, int64_t from, int64_t to) {
  int64_t rotateStart = to, rotateEnd = to;
  if (pageTurns(set, number)) {
    rotateStart = set.editStart[number];
    // An insertion has editEnd one before editStart; it is taken as an empty range at editStart.
    rotateEnd = entryIsInsertion(set, number) ? rotateStart : set.editEnd[number];
    if (rotateStart < from || rotateEnd < rotateStart || rotateEnd > to) return false;
  }
  // the spans follow one another, none inside the rotation entry
  const SpanEdit* first = nullptr;
  size_t count = spansOf(set, number, &first);
  int64_t previousEnd = from;
  for (size_t k = 0; k < count; ++k) {
    const SpanEdit& span = first[k];
    if (span.start < previousEnd || span.end < span.start || span.end > to) return false;
    // Touching is allowed: with an entry at [40, 50), a span [50, 60) passes and [45, 60) fails.
    if (span.start < rotateEnd && span.end > rotateStart) return false;
    previousEnd = span.end;
  }
  return true;
}
