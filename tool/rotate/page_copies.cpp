#include "tool/rotate/page_copies.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/stream_object.h"
#include "tool/rotate/object_access.h"
#include "tool/rotate/output_stream.h"

namespace {

// The spans of number: [*first, *first + count).
size_t spansOf(const WorkingSet& set, int64_t number, const SpanEdit** first) {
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

}  // namespace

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
  if (!set->copySources.allocate(copies)) return false;
  for (size_t c = 0; c < copies; ++c) set->copySources[c] = pages.copiedKids[c].source;
  for (size_t c = 0; c < copies; ++c) {
    const KidReference& kid = pages.copiedKids[c];
    const uint8_t* base = objectBufferBase(set->source, set->xref, sourceObjectOf(*set, kid.owner));
    if (!base || kid.start < base || kid.end < kid.start) return false;
    if (!notePageSpan(set, SpanEdit{kid.owner, kid.start - base, kid.end - base, kid.copy})) return false;
  }
  return true;
}

void orderPageSpans(WorkingSet* set) {
  std::sort(set->spanEdits.data(), set->spanEdits.data() + set->spanEditCount,
            [](const SpanEdit& a, const SpanEdit& b) { return a.object != b.object ? a.object < b.object : a.start < b.start; });
}

bool namesCopies(const WorkingSet& set, int64_t number) {
  const SpanEdit* first = nullptr;
  // a page's spans are repeated /Rotate entries, which matter only when it turns
  return spansOf(set, number, &first) > 0 && first->newNumber != SPAN_DROPPED;
}

bool editsWithin(const WorkingSet& set, int64_t number, int64_t from, int64_t to) {
  int64_t rotateStart = to, rotateEnd = to;
  if (pageTurns(set, number)) {
    rotateStart = set.editStart[number];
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
    if (span.start < rotateEnd && span.end > rotateStart) return false;
    previousEnd = span.end;
  }
  return true;
}

namespace {

// prefix, then value in decimal, into text (room for 48 bytes): its length.
// Written for every turned page, where a formatted print would cost more than the copy.
size_t decimalText(char* text, const char* prefix, int64_t value) {
  size_t length = std::strlen(prefix);
  std::memcpy(text, prefix, length);
  uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (value < 0) text[length++] = '-';
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  while (count) text[length++] = digits[--count];
  return length;
}

}  // namespace

template <typename Out>
void writeEditedBytes(const WorkingSet& set, int64_t number, const uint8_t* base, int64_t from, int64_t to, Out* out) {
  const bool turns = pageTurns(set, number);
  const SpanEdit* spans = nullptr;
  size_t count = spansOf(set, number, &spans);
  int64_t at = from;
  bool rotateWritten = !turns;
  char text[48];
  for (size_t k = 0; k <= count; ++k) {
    if (!rotateWritten && (k == count || spans[k].start >= set.editStart[number])) {
      const int64_t start = set.editStart[number];
      out->writeSource(base + at, static_cast<size_t>(start - at));
      size_t length = decimalText(text, "/Rotate ", set.pageRotation[number]);
      if (entryIsInsertion(set, number)) text[length++] = '\n';
      out->write(text, length);
      at = entryIsInsertion(set, number) ? start : set.editEnd[number];
      rotateWritten = true;
    }
    if (k == count) break;
    const SpanEdit& span = spans[k];
    if (span.newNumber == SPAN_DROPPED && !turns) continue;
    out->writeSource(base + at, static_cast<size_t>(span.start - at));
    at = span.end;
    if (span.newNumber == SPAN_DROPPED) continue;
    size_t length = decimalText(text, "", span.newNumber);
    std::memcpy(text + length, " 0 R", 4);
    out->write(text, length + 4);
  }
  out->writeSource(base + at, static_cast<size_t>(to - at));
}

template void writeEditedBytes<OutputStream>(const WorkingSet&, int64_t, const uint8_t*, int64_t, int64_t,
                                             OutputStream*);
template void writeEditedBytes<ByteBufferSink>(const WorkingSet&, int64_t, const uint8_t*, int64_t, int64_t,
                                               ByteBufferSink*);

bool plainObjectBytes(const WorkingSet& set, int64_t number, ByteBuffer* out) {
  const int64_t source = sourceObjectOf(set, number);
  ObjectBody body;
  if (!findObjectBody(set, source, &body)) return false;
  const uint8_t* base = objectBufferBase(set.source, set.xref, source);
  if (!base) return false;
  // the object is its dictionary: whatever follows it in an object stream's slot stays behind
  const uint8_t* stop = skipValue(body.begin, body.end);
  if (!stop || !editsWithin(set, number, body.begin - base, stop - base)) return false;
  ByteBufferSink sink{out};
  char text[48];
  int length = std::snprintf(text, sizeof text, "%lld 0 obj\n", static_cast<long long>(number));
  sink.write(text, static_cast<size_t>(length));
  writeEditedBytes(set, number, base, body.begin - base, stop - base, &sink);
  sink.write("\nendobj\n", 8);
  return sink.ok;
}
