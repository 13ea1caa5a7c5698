#include "tool/write/edited_bytes.h"

#include <cstdio>
#include <cstring>

#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/stream_object.h"
#include "tool/workset/object_access.h"
#include "tool/workset/object_edits.h"
#include "tool/write/chunk_output.h"
#include "tool/write/output_stream.h"
#include "tool/write/string_crypt.h"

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
  // a node's earlier /Kids entries go when it is written with renamed kids
  const bool dropsSpans = turns || namesCopies(set, number);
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
    if (span.newNumber == SPAN_DROPPED && !dropsSpans) continue;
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
template void writeEditedBytes<ChunkSink>(const WorkingSet&, int64_t, const uint8_t*, int64_t, int64_t, ChunkSink*);
template void writeEditedBytes<ByteBufferSink>(const WorkingSet&, int64_t, const uint8_t*, int64_t, int64_t,
                                               ByteBufferSink*);

bool plainObjectBytes(const WorkingSet& set, int64_t number, ByteBuffer* out, uint32_t generation) {
  const int64_t source = sourceObjectOf(set, number);
  ObjectBody body;
  if (!findObjectBody(set, source, &body)) return false;
  const uint8_t* base = objectBufferBase(set.source, set.xref, source);
  if (!base) return false;
  // a page that stood as a direct dictionary in its source's /Kids
  const int64_t start = number > set.highestObject ? set.copyStarts[static_cast<size_t>(number - set.highestObject - 1)] : -1;
  if (start >= 0) {
    if (start >= body.end - base) return false;
    body.begin = base + start;
  }
  // the object is its dictionary: whatever follows it in an object stream's slot stays behind
  const uint8_t* stop = skipValue(body.begin, body.end);
  if (!stop || !editsWithin(set, number, body.begin - base, stop - base)) return false;
  ByteBufferSink sink{out};
  char text[48];
  // for every turned page of an update: no formatted print
  size_t length = decimalText(text, "", number);
  length += decimalText(text + length, " ", generation);
  std::memcpy(text + length, " obj\n", 5);
  sink.write(text, length + 5);
  // strings of an encrypted file are enciphered for the number they stand under now
  const bool recrypt = stringsEncrypted(set.security) && holdsString(body.begin, stop);
  ByteBuffer plain;
  ByteBufferSink plainSink{&plain};
  writeEditedBytes(set, number, base, body.begin - base, stop - base, recrypt ? &plainSink : &sink);
  if (recrypt) {
    const bool compressed = isCompressedObject(set.xref, source);
    const uint32_t sourceGeneration = compressed ? 0 : set.xref.entries[size_t(source)].generation;
    if (!plainSink.ok || !recryptStrings(set.security, plain.data(), plain.data() + plain.used(),
                                         compressed ? -1 : source, sourceGeneration, number, generation, 0, out))
      return false;
  }
  sink.write("\nendobj\n", 8);
  return sink.ok;
}
