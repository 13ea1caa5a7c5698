#include "tool/rotate/page_copies.h"

#include <algorithm>

#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/workset/object_access.h"
#include "tool/workset/object_edits.h"

bool notePageSpan(WorkingSet* set, const SpanEdit& edit) {
  Array<SpanEdit>& spans = set->spanEdits;
  if (spans.empty()) {
    if (!spans.allocate(64)) return false;
  } else if (set->spanEditCount == spans.count() && !spans.grow(spans.count())) {
    return false;
  }
  spans[set->spanEditCount++] = edit;
  return true;
}

namespace {

// A node that gives /Kids more than once is written with the entry readers
// take alone: every /Kids entry but the one holding kept goes (spans counted from base).
bool dropEarlierKids(WorkingSet* set, int64_t owner, const uint8_t* kept, const uint8_t* base) {
  ObjectBody body;
  // an array object that /Kids names holds no keys
  if (!findObjectBody(*set, sourceObjectOf(*set, owner), &body)) return true;
  if (body.end - body.begin < 2 || body.begin[0] != '<' || body.begin[1] != '<') return true;
  const uint8_t* close = findDictEnd(body.begin + 2, body.end);
  if (!close) return true;
  for (const uint8_t* key = findNextKey("/Kids", body.begin + 2, close); key;) {
    const uint8_t* value = valueAfterKey(key, close);
    const uint8_t* valueEnd = value ? skipValueOrReference(value, close) : nullptr;
    if (!valueEnd) return true;
    const bool read = kept >= value && kept < valueEnd;
    if (!read && !notePageSpan(set, SpanEdit{owner, key - base, valueEnd - base, SPAN_DROPPED})) return false;
    key = findNextKey("/Kids", valueEnd, close);
  }
  return true;
}

}  // namespace

bool planPageCopies(WorkingSet* set) {
  const PageList& pages = set->pages;
  const size_t copies = pages.copiedKidCount;
  set->pageCopyCount = static_cast<int64_t>(copies);
  if (copies == 0) return true;
  if (!set->copySources.allocate(copies) || !set->copyStarts.allocate(copies)) return false;
  for (size_t c = 0; c < copies; ++c) set->copySources[c] = pages.copiedKids[c].source;
  // the kids of one node come in runs that its subtrees interrupt
  Array<uint8_t> ownersSeen;
  if (!ownersSeen.allocate(static_cast<size_t>(set->highestObject) + copies + 1, 0)) return false;
  for (size_t c = 0; c < copies; ++c) {
    const KidReference& kid = pages.copiedKids[c];
    const uint8_t* base = objectBufferBase(set->source, set->xref, sourceObjectOf(*set, kid.owner));
    if (!base || kid.start < base || kid.end < kid.start) return false;
    set->copyStarts[c] = -1;
    if (kid.body) {
      const uint8_t* held = objectBufferBase(set->source, set->xref, kid.source);
      if (!held || kid.body < held) return false;
      set->copyStarts[c] = kid.body - held;
    }
    if (!notePageSpan(set, SpanEdit{kid.owner, kid.start - base, kid.end - base, kid.copy})) return false;
    const size_t owner = static_cast<size_t>(kid.owner);
    // a direct dictionary made an object of its own holds only its own bytes
    const bool direct = kid.owner > set->highestObject && set->copyStarts[owner - size_t(set->highestObject) - 1] >= 0;
    if (!direct && owner < ownersSeen.count() && !ownersSeen[owner]) {
      ownersSeen[owner] = 1;
      if (!dropEarlierKids(set, kid.owner, kid.start, base)) return false;
    }
  }
  return true;
}

void orderPageSpans(WorkingSet* set) {
  std::sort(set->spanEdits.data(), set->spanEdits.data() + set->spanEditCount,
            [](const SpanEdit& a, const SpanEdit& b) { return a.object != b.object ? a.object < b.object : a.start < b.start; });
}
