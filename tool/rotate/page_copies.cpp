#include "tool/rotate/page_copies.h"

#include <algorithm>

#include "tool/pdfread/object_stream.h"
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

bool planPageCopies(WorkingSet* set) {
  const PageList& pages = set->pages;
  const size_t copies = pages.copiedKidCount;
  set->pageCopyCount = static_cast<int64_t>(copies);
  if (copies == 0) return true;
  if (!set->copySources.allocate(copies) || !set->copyStarts.allocate(copies)) return false;
  for (size_t c = 0; c < copies; ++c) set->copySources[c] = pages.copiedKids[c].source;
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
  }
  return true;
}

void orderPageSpans(WorkingSet* set) {
  std::sort(set->spanEdits.data(), set->spanEdits.data() + set->spanEditCount,
            [](const SpanEdit& a, const SpanEdit& b) { return a.object != b.object ? a.object < b.object : a.start < b.start; });
}
