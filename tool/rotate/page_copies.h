// Pages that the tree lists at more than one position: every further
// position is a copy of the tree object under a number after the source's
// highest, and the /Kids entry of that position names the copy, so that each
// position turns as its own choice says. With them, the other spans of a
// tree object the output writes otherwise: a page's repeated /Rotate entries.
#ifndef ORVANE_ROTATE_PAGE_COPIES_H
#define ORVANE_ROTATE_PAGE_COPIES_H

#include <cstdint>

#include "platform/block.h"
#include "tool/rotate/working_set.h"

// From the walk's repeated positions (set->pages): pageCopyCount,
// copySources and a span edit for each /Kids entry that names a copy. False
// without memory or when a reference lies in no buffer of its object.
bool planPageCopies(WorkingSet* set);

// Note a span of object to be written otherwise. False without memory.
bool notePageSpan(WorkingSet* set, const SpanEdit& edit);

// Put the spans in the order the writer takes them (by object, then position).
void orderPageSpans(WorkingSet* set);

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

// The bytes [from, to) of the buffer base that holds number's source object,
// with number's edits: the new /Rotate of a turned page (its repeated entries
// left out) and the /Kids references that name copies.
template <typename Out>
void writeEditedBytes(const WorkingSet& set, int64_t number, const uint8_t* base, int64_t from, int64_t to, Out* out);

// Number (a copy, or an object of an object stream that leaves it) as an
// object of its own: "number 0 obj", the edited dictionary, "endobj".
bool plainObjectBytes(const WorkingSet& set, int64_t number, ByteBuffer* out);

#endif
