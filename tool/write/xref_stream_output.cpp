#include "tool/write/xref_stream_output.h"

#include <cstdio>

#include "tool/pdfread/object_end.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/stream_object.h"
#include "tool/pdfread/xref_stream.h"
#include "tool/workset/object_access.h"
#include "tool/write/document_id.h"
#include "tool/write/info_dictionary.h"
#include "tool/write/output_stream.h"

bool writesXrefStream(const XrefTable& table) {
  if (table.fromStreams) return true;
  size_t count = table.entries.count();
  for (size_t i = 0; i < count; ++i) {
    if (table.entries[i].kind == XREF_COMPRESSED) return true;
  }
  return false;
}

namespace {

// " /Root ... /Info ... /ID [...]" as a NUL-terminated text.
bool appendTrailerReferences(const WorkingSet& set, int64_t xrefPosition, ByteBuffer* out) {
  char text[128];
  int length = std::snprintf(text, sizeof text, " /Root %lld %lld R", static_cast<long long>(set.trailer.rootNumber),
                             static_cast<long long>(set.trailer.rootGeneration));
  int64_t number, generation;
  if (outputInfoReference(set, &number, &generation))
    length += std::snprintf(text + length, sizeof text - size_t(length), " /Info %lld %lld R",
                            static_cast<long long>(number), static_cast<long long>(generation));
  ByteBuffer id;
  if (!out->append(text, size_t(length)) || !appendDocumentId(set, xrefPosition, &id)) return false;
  if (id.used() && !(out->appendByte(' ') && out->append(id.data(), id.used()))) return false;
  return out->appendByte(0);
}

// Rows compressed per turn of the compressor, and announced per wake-up.
constexpr size_t ROWS_PER_PIECE = 4096;

// The row of object i once everything is written.
XrefStreamRow trueRow(const WorkingSet& set, const int64_t* offsets, int64_t i) {
  // an object the output adds after the source's
  if (i > set.highestObject) return offsets[i] > 0 ? XrefStreamRow{i, 1, uint64_t(offsets[i]), 0} : XrefStreamRow{i, 0, 0, 0};
  const XrefTable& table = set.xref;
  const XrefEntry& entry = table.entries[size_t(i)];
  XrefStreamRow row = {i, 0, 0, 0};
  if (offsets[i] > 0) {
    row = {i, 1, uint64_t(offsets[i]), entry.kind == XREF_IN_USE ? entry.generation : 0};
  } else if (entry.kind == XREF_COMPRESSED && entry.offset > 0 && entry.offset <= set.highestObject &&
             offsets[entry.offset] > 0 && table.entries[size_t(entry.offset)].kind == XREF_IN_USE) {
    // still inside its object stream, which was copied as it is
    row = {i, 2, uint64_t(entry.offset), entry.generation};
  } else if (entry.kind == XREF_FREE) {
    row.third = entry.generation;
  }
  return row;
}

bool sameRow(const XrefStreamRow& a, const XrefStreamRow& b) {
  return a.number == b.number && a.type == b.type && a.second == b.second && a.third == b.third;
}

// Whether the writer will give object s (not yet reached) an offset: as it
// does, an object of the file whose header stands where the table says.
bool foretellWritten(const WorkingSet& set, XrefRowStream* stream, int64_t s) {
  uint8_t& known = stream->foretold[size_t(s)];
  if (!known) {
    const XrefEntry& entry = set.xref.entries[size_t(s)];
    bool written = entry.kind == XREF_IN_USE && entry.offset >= 0 &&
                   (s == set.info.rewritten ||
                    objectHeaderAt(set.source.begin(), set.source.end(), entry.offset, s));
    known = written ? 1 : 2;
  }
  return known == 1;
}

void compressRows(void* context) {
  XrefRowStream* stream = static_cast<XrefRowStream*>(context);
  const size_t lineBytes = size_t(2 + stream->secondWidth + stream->thirdWidth);
  for (;;) {
    platform::waitSemaphore(&stream->more);
    if (stream->cancelled.load()) return;
    const size_t ready = stream->ready.load(std::memory_order_acquire);
    while (stream->taken < ready && !stream->failed) {
      size_t count = ready - stream->taken < ROWS_PER_PIECE ? ready - stream->taken : ROWS_PER_PIECE;
      encodeXrefLines(stream->rows.data() + stream->taken, count, stream->secondWidth, stream->thirdWidth,
                      stream->above, stream->lines.data());
      stream->taken += count;
      if (deflatePiece(&stream->deflater, stream->lines.data(), count * lineBytes, stream->taken == stream->total,
                       &stream->packed) != 0)
        stream->failed = true;
    }
    if (stream->taken == stream->total || stream->failed) return;
  }
}

}  // namespace

void XrefRowStream::stop() {
  if (!running) return;
  cancelled.store(true);
  platform::postSemaphore(&more);
  platform::joinThread(&compressor);
  platform::destroySemaphore(&more);
  running = false;
}

bool startXrefRows(const WorkingSet& set, XrefRowStream* stream) {
  // page copies are rare, and a small file's rows are soon made: their rows
  // are made at the end with the others
  if (set.pageCopyCount > 0 || set.source.length() < OutputStream::THREADED_FROM) return false;
  const int64_t highest = set.highestObject;
  const XrefTable& table = set.xref;
  stream->total = size_t(outputHighestObject(set)) + 2;
  // the widths foretold: offsets about as large as the source, the largest
  // generation or index of the table (and 65535 of entry 0)
  uint64_t largestThird = 65535;
  for (int64_t i = 1; i <= highest; ++i) {
    if (table.entries[size_t(i)].kind != XREF_UNLISTED && table.entries[size_t(i)].generation > largestThird)
      largestThird = table.entries[size_t(i)].generation;
  }
  uint64_t largestSecond = uint64_t(set.source.length()) > uint64_t(highest + 1) ? uint64_t(set.source.length())
                                                                                 : uint64_t(highest + 1);
  XrefStreamRow probe[2] = {{0, 0, largestSecond, largestThird}, {0, 0, 0, 0}};
  xrefRowWidths(probe, 2, &stream->secondWidth, &stream->thirdWidth);
  const size_t lineBytes = size_t(2 + stream->secondWidth + stream->thirdWidth);
  if (!stream->rows.allocate(stream->total) || !stream->foretold.allocate(stream->total - 1, 0) ||
      !stream->lines.allocate(ROWS_PER_PIECE * lineBytes) || !stream->packed.allocate(64 * 1024) ||
      beginDeflate(&stream->deflater, XREF_STREAM_LEVEL) != 0)
    return false;
  stream->rows[0] = {0, 0, 0, 65535};
  stream->ready.store(1);
  if (!platform::createSemaphore(&stream->more, 0)) return false;
  if (!platform::startThread(&stream->compressor, compressRows, stream)) {
    platform::destroySemaphore(&stream->more);
    return false;
  }
  stream->running = true;
  return true;
}

void noteObjectWritten(const WorkingSet& set, const int64_t* offsets, int64_t i, XrefRowStream* stream) {
  if (!stream->running) return;
  XrefStreamRow row = trueRow(set, offsets, i);
  const XrefEntry& entry = set.xref.entries[size_t(i <= set.highestObject ? i : 0)];
  // a member of a stream still to come: its row as the stream will make it
  if (offsets[i] <= 0 && i <= set.highestObject && entry.kind == XREF_COMPRESSED && entry.offset >= i &&
      entry.offset <= set.highestObject &&
      set.xref.entries[size_t(entry.offset)].kind == XREF_IN_USE && foretellWritten(set, stream, entry.offset))
    row = {i, 2, uint64_t(entry.offset), entry.generation};
  stream->rows[size_t(i)] = row;
  stream->ready.store(size_t(i) + 1, std::memory_order_release);
  if (size_t(i) + 1 - stream->announced >= ROWS_PER_PIECE) {
    stream->announced = size_t(i) + 1;
    platform::postSemaphore(&stream->more);
  }
}

bool xrefStreamTail(const WorkingSet& set, const int64_t* offsets, int64_t xrefPosition, XrefRowStream* stream,
                    ByteBuffer* out) {
  const int64_t highest = outputHighestObject(set);
  ByteBuffer dictionary;
  if (!appendTrailerReferences(set, xrefPosition, &dictionary)) return false;
  const char* entries = reinterpret_cast<const char*>(dictionary.data());
  int length;
  const XrefStreamRow last = {highest + 1, 1, uint64_t(xrefPosition), 0};

  bool streamed = false;
  if (stream->running) {
    stream->rows[size_t(highest) + 1] = last;
    stream->ready.store(stream->total, std::memory_order_release);
    platform::postSemaphore(&stream->more);
    platform::joinThread(&stream->compressor);
    platform::destroySemaphore(&stream->more);
    stream->running = false;
    streamed = !stream->failed && stream->taken == stream->total;
    for (int64_t i = 1; streamed && i <= highest; ++i) streamed = sameRow(stream->rows[size_t(i)], trueRow(set, offsets, i));
    int w2, w3;
    if (streamed) {
      xrefRowWidths(stream->rows.data(), stream->total, &w2, &w3);
      streamed = w2 == stream->secondWidth && w3 == stream->thirdWidth;
    }
    if (streamed && !appendXrefStreamWithData(highest + 1, highest + 2, stream->rows.data(), stream->total, w2, w3,
                                              entries, true, stream->packed.data(), stream->packed.used(), out))
      return false;
    stream->packed.release();
  }
  if (!streamed) {
    Array<XrefStreamRow> fresh;
    Array<XrefStreamRow>& rows = stream->rows.count() == size_t(highest) + 2 ? stream->rows : fresh;
    if (rows.empty() && !rows.allocate(size_t(highest) + 2)) return false;
    rows[0] = {0, 0, 0, 65535};
    for (int64_t i = 1; i <= highest; ++i) rows[size_t(i)] = trueRow(set, offsets, i);
    rows[size_t(highest) + 1] = last;
    if (!appendXrefStreamObject(highest + 1, highest + 2, rows.data(), rows.count(), entries, true, out)) return false;
  }
  char tail[64];
  length = std::snprintf(tail, sizeof tail, "startxref\n%lld\n%%%%EOF\n", static_cast<long long>(xrefPosition));
  return out->append(tail, size_t(length));
}
