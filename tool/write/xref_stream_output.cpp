/*
 * Builds the cross-reference stream that ends an output, and the startxref lines after it. On a
 * large source without page copies, startXrefRows sets threads to deflating blocks of rows,
 * noteObjectWritten feeds them one row per object while the writer is still at work, and
 * xrefStreamTail joins their blocks. Some of those rows and the field widths are foretold, so the
 * tail checks them against the final offsets and makes the whole table anew if one differs. The
 * threads share the row array and the count of ready rows; stop ends them when no tail will
 * follow.
 */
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

// A classic table has no entry for an object held inside an object stream, so a single compressed
// entry is enough to require the stream form.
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
  // Two references of at most 50 characters each, with 20-character numbers, fit in these 128
  // bytes with room for the NUL.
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
  // The length from snprintf leaves out its NUL, so one is added here: xrefStreamTail hands the
  // buffer on as a C string.
  return out->appendByte(0);
}

// The row of object i once everything is written.
XrefStreamRow trueRow(const WorkingSet& set, const int64_t* offsets, int64_t i) {
  // an object the output adds after the source's
  if (i > set.highestObject) return offsets[i] > 0 ? XrefStreamRow{i, 1, uint64_t(offsets[i]), 0} : XrefStreamRow{i, 0, 0, 0};
  // From here on i is at most highestObject, so it can index the source's table; numbers added by
  // the output have returned above.
  const XrefTable& table = set.xref;
  const XrefEntry& entry = table.entries[size_t(i)];
  // This free row stands for whatever no branch below claims: an unlisted number, an object in use
  // that wasn't written, or a member whose object stream wasn't written.
  XrefStreamRow row = {i, 0, 0, 0};
  if (offsets[i] > 0) {
    // For a compressed entry the generation field holds the index within its stream. Such an
    // object written on its own, say with index 7, must get generation 0 and not 7.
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

// A kept row carries no object number, its index being the number, so there is none to compare.
bool sameRow(const KeptXrefRow& a, const XrefStreamRow& b) {
  return a.type == b.type && a.second == b.second && a.third == b.third;
}

// The kept form puts second before third and type last. A third field cut to 32 bits here would
// differ from the true row in sameRow and send the tail to its full rebuild.
KeptXrefRow keptRow(const XrefStreamRow& row) { return {row.second, uint32_t(row.third), row.type}; }

// The lines of rows [from, to), after the line of row from - 1 (or none) in above.
void encodeLines(const XrefStreamRow* rows, size_t from, size_t to, int secondWidth, int thirdWidth, uint8_t* above,
                 uint8_t* out) {
  encodeXrefLines(rows + from, to - from, secondWidth, thirdWidth, above, out);
}
// Widens kept rows in pieces of 256 on the stack, taking the object number back from the index.
// The line left in above by one piece is what the next piece starts from, so the pieces must go in
// order.
void encodeLines(const KeptXrefRow* rows, size_t from, size_t to, int secondWidth, int thirdWidth, uint8_t* above,
                 uint8_t* out) {
  const size_t lineBytes = size_t(2 + secondWidth + thirdWidth);
  XrefStreamRow full[256];
  while (from < to) {
    const size_t n = to - from < 256 ? to - from : 256;
    for (size_t k = 0; k < n; ++k) {
      const KeptXrefRow& row = rows[from + k];
      full[k] = {int64_t(from + k), row.type, row.second, row.third};
    }
    encodeXrefLines(full, n, secondWidth, thirdWidth, above, out);
    out += n * lineBytes;
    from += n;
  }
}

// Whether the writer will give object s (not yet reached) an offset: as it
// does, an object of the file whose header stands where the table says.
bool foretellWritten(const WorkingSet& set, XrefRowStream* stream, int64_t s) {
  // 0 is not yet asked, 1 will be written, 2 will not. Many members share one object stream, and
  // the stored answer saves looking at its header again for each of them.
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

// A large source's rows are compressed in blocks, on threads or not.
bool rowsInBlocks(const WorkingSet& set) { return set.source.length() >= OutputStream::THREADED_FROM; }

// Block b of the rows, deflated and appended to out, with the Adler-32 of its lines.
template <typename Row>
bool deflateRowBlock(const Row* rows, size_t total, size_t b, int secondWidth, int thirdWidth,
                     ByteBuffer* out, uint32_t* adler) {
  const size_t lineBytes = size_t(2 + secondWidth + thirdWidth);
  const size_t from = b * XREF_BLOCK_ROWS;
  const size_t to = total - from < XREF_BLOCK_ROWS ? total : from + XREF_BLOCK_ROWS;
  // the lines before the block that the compressor may refer back to, made again from their rows
  const size_t before = (DEFLATE_WINDOW + lineBytes - 1) / lineBytes;
  // Lines of 7 bytes and a window of 32768 give before = 32774 / 7 = 4682 rows; a block starting
  // nearer to row 0 than that takes what there is.
  const size_t first = from > before ? from - before : 0;
  uint8_t above[XREF_ROW_MOST] = {};
  Block lines;
  if (!lines.allocate((to - first) * lineBytes)) return false;
  // Run just to fill above with the line of row first - 1. Its output lands at the start of lines
  // and is overwritten by the next call.
  if (first > 0) encodeLines(rows, first - 1, first, secondWidth, thirdWidth, above, lines.data());
  encodeLines(rows, first, to, secondWidth, thirdWidth, above, lines.data());
  // The lines before the block serve as dictionary alone: they are neither put out again nor
  // counted in the block's Adler-32.
  const size_t dictionary = (from - first) * lineBytes;
  const uint8_t* data = lines.data() + dictionary;
  const size_t length = (to - from) * lineBytes;
  *adler = adler32Of(data, length);
  // The block that reaches total is marked as the last, which closes the deflate stream; the
  // others leave it open for the block that follows.
  return deflateBlock(lines.data(), dictionary, data, length, to == total, XREF_STREAM_LEVEL, out) == 0;
}

// The zlib data of the rows from their blocks: the header, the blocks in order, the Adler-32 of them all.
bool joinRowBlocks(const ByteBuffer* packed, size_t blockCount, const size_t* blockStart, const uint32_t* blockAdler,
                   int compressorCount, size_t total, int lineBytes, ByteBuffer* out) {
  uint8_t header[2];
  zlibHeader(XREF_STREAM_LEVEL, header);
  if (!out->append(header, 2)) return false;
  uint32_t adler = 1;
  for (size_t b = 0; b < blockCount; ++b) {
    const ByteBuffer& from = packed[b % size_t(compressorCount)];
    const size_t start = blockStart[b];
    // A block ends where the same compressor's next one starts. With 3 compressors and 7 blocks,
    // compressor 0 holds blocks 0, 3 and 6: block 3 ends at blockStart[6], block 6 at used().
    const size_t next = b + size_t(compressorCount) < blockCount ? blockStart[b + size_t(compressorCount)] : from.used();
    if (!out->append(from.data() + start, next - start)) return false;
    const size_t rows = total - b * XREF_BLOCK_ROWS < XREF_BLOCK_ROWS ? total - b * XREF_BLOCK_ROWS : XREF_BLOCK_ROWS;
    // Joining two checksums needs the byte length of the second part, hence the row count above,
    // which is smaller for a short last block.
    adler = b == 0 ? blockAdler[b] : adler32Joined(adler, blockAdler[b], rows * size_t(lineBytes));
  }
  // zlib stores its checksum with the high byte first.
  const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
  return out->append(trailer, 4);
}

// The rows' zlib data made here, block after block, as the compressors make it.
bool deflateRowsInBlocks(const XrefStreamRow* rows, size_t total, int secondWidth, int thirdWidth, ByteBuffer* out) {
  const size_t blockCount = (total + XREF_BLOCK_ROWS - 1) / XREF_BLOCK_ROWS;
  Array<size_t> starts;
  Array<uint32_t> adlers;
  ByteBuffer packed;
  if (!starts.allocate(blockCount) || !adlers.allocate(blockCount)) return false;
  for (size_t b = 0; b < blockCount; ++b) {
    starts[b] = packed.used();
    if (!deflateRowBlock(rows, total, b, secondWidth, thirdWidth, &packed, &adlers[b])) return false;
  }
  // A compressor count of 1 tells the join that the blocks lie one after another in a single
  // buffer.
  return joinRowBlocks(&packed, blockCount, starts.data(), adlers.data(), 1, total, 2 + secondWidth + thirdWidth,
                       out);
}

// Thread body: takes blocks index, index + compressorCount and so on, so no two threads share a
// block or an entry of blockStart and blockAdler.
void compressRows(void* context) {
  XrefRowCompressor* seat = static_cast<XrefRowCompressor*>(context);
  XrefRowStream* stream = seat->stream;
  for (size_t b = size_t(seat->index); b < stream->blockCount; b += size_t(stream->compressorCount)) {
    const size_t end = (b + 1) * XREF_BLOCK_ROWS < stream->total ? (b + 1) * XREF_BLOCK_ROWS : stream->total;
    // The acquire pairs with the release store of ready, so the rows below end, and the earlier
    // ones used as dictionary, are complete when read. The loop looks again after a wait because a
    // wake may be left over from a block that was already ready.
    while (stream->ready.load(std::memory_order_acquire) < end) {
      platform::waitSemaphore(&seat->more);
      if (stream->cancelled.load()) return;
    }
    stream->blockStart[b] = seat->packed.used();
    if (!deflateRowBlock(stream->rows.data(), stream->total, b, stream->secondWidth, stream->thirdWidth,
                         &seat->packed, &stream->blockAdler[b])) {
      // Read by the tail after the join. This thread's later blocks stay unmade, so one failure
      // means that none of the blocks are used.
      seat->failed = true;
      return;
    }
  }
}

// The compressor whose turn block b is, woken: its rows may be complete.
void wakeFor(XrefRowStream* stream, size_t b) {
  platform::postSemaphore(&stream->compressors[b % size_t(stream->compressorCount)].more);
}

// Joins the threads before destroying the semaphores, since a thread may still be waiting on one.
// The caller must have made sure that they can finish, by cancelling and waking them or by
// completing the rows.
void endCompressors(XrefRowStream* stream) {
  for (int t = 0; t < stream->compressorCount; ++t) platform::joinThread(&stream->compressors[t].thread);
  for (int t = 0; t < stream->compressorCount; ++t) platform::destroySemaphore(&stream->compressors[t].more);
  stream->running = false;
}

}  // namespace

// cancelled is set before the posts, so a thread woken by them sees it. A thread in the middle of
// a block finishes that block first.
void XrefRowStream::stop() {
  if (!running) return;
  cancelled.store(true);
  for (int t = 0; t < compressorCount; ++t) platform::postSemaphore(&compressors[t].more);
  endCompressors(this);
}

// An answer of false is no failure of the output: running stays false, noteObjectWritten does
// nothing, and the tail makes the rows itself.
bool startXrefRows(const WorkingSet& set, XrefRowStream* stream) {
  // page copies are rare, and a small file's rows are soon made: their rows
  // are made at the end with the others
  if (set.pageCopyCount > 0 || !rowsInBlocks(set)) return false;
  const int64_t highest = set.highestObject;
  const XrefTable& table = set.xref;
  // Row 0, the objects, and the cross-reference stream's own row: a highest object of 10 gives 12
  // rows, 0 to 11.
  stream->total = size_t(outputHighestObject(set)) + 2;
  // the widths foretold: offsets about as large as the source, the largest
  // generation or index of the table (and 65535 of entry 0)
  uint64_t largestThird = 65535;
  for (int64_t i = 1; i <= highest; ++i) {
    if (table.entries[size_t(i)].kind != XREF_UNLISTED && table.entries[size_t(i)].generation > largestThird)
      largestThird = table.entries[size_t(i)].generation;
  }
  // The second field holds either an offset or the number of an object stream, so the larger of
  // the two bounds decides its width.
  uint64_t largestSecond = uint64_t(set.source.length()) > uint64_t(highest + 1) ? uint64_t(set.source.length())
                                                                                 : uint64_t(highest + 1);
  XrefStreamRow probe[2] = {{0, 0, largestSecond, largestThird}, {0, 0, 0, 0}};
  xrefRowWidths(probe, 2, &stream->secondWidth, &stream->thirdWidth);
  stream->blockCount = (stream->total + XREF_BLOCK_ROWS - 1) / XREF_BLOCK_ROWS;
  if (!stream->rows.allocate(stream->total) || !stream->foretold.allocate(stream->total - 1, 0) ||
      !stream->blockStart.allocate(stream->blockCount) || !stream->blockAdler.allocate(stream->blockCount))
    return false;
  // In the kept order this is second 0, third 65535, type 0: the head of the free list.
  stream->rows[0] = {0, 65535, 0};
  stream->ready.store(1);
  int compressors = int(stream->blockCount < size_t(XrefRowStream::MOST_COMPRESSORS) ? stream->blockCount
                                                                                      : XrefRowStream::MOST_COMPRESSORS);
  // the blocks' turns are fixed before any thread starts: one that can't be had leaves the rows to the tail
  stream->compressorCount = compressors;
  int started = 0;
  for (; started < compressors; ++started) {
    XrefRowCompressor& seat = stream->compressors[started];
    seat.stream = stream;
    seat.index = started;
    if (!platform::createSemaphore(&seat.more, 0)) break;
    if (!platform::startThread(&seat.thread, compressRows, &seat)) {
      platform::destroySemaphore(&seat.more);
      break;
    }
  }
  // With just row 0 ready, the started threads are still at their first wait, so one post to each
  // ends them. The count is lowered first so that the join touches no seat without a thread.
  if (started < compressors) {
    stream->cancelled.store(true);
    stream->compressorCount = started;
    for (int t = 0; t < started; ++t) platform::postSemaphore(&stream->compressors[t].more);
    endCompressors(stream);
    return false;
  }
  stream->running = true;
  return true;
}

// Must be called for i = 1, 2, 3 and so on without gaps, written or not, once offsets[i] is
// settled: ready = i + 1 promises the compressors that the rows up to i are complete.
void noteObjectWritten(const WorkingSet& set, const int64_t* offsets, int64_t i, XrefRowStream* stream) {
  if (!stream->running) return;
  XrefStreamRow row = trueRow(set, offsets, i);
  // Entry 0 merely stands in for a number beyond the source's table; the condition below tests i
  // before it uses the entry.
  const XrefEntry& entry = set.xref.entries[size_t(i <= set.highestObject ? i : 0)];
  // a member of a stream still to come: its row as the stream will make it
  if (offsets[i] <= 0 && i <= set.highestObject && entry.kind == XREF_COMPRESSED && entry.offset >= i &&
      entry.offset <= set.highestObject &&
      set.xref.entries[size_t(entry.offset)].kind == XREF_IN_USE && foretellWritten(set, stream, entry.offset))
    row = {i, 2, uint64_t(entry.offset), entry.generation};
  stream->rows[size_t(i)] = keptRow(row);
  stream->ready.store(size_t(i) + 1, std::memory_order_release);
  // Wakes at a block's last row: were a block 4 rows, i = 7 would give 8 % 4 == 0 and wake block
  // 1, rows 4 to 7. The final block is left to the tail, which adds its last row.
  if ((size_t(i) + 1) % XREF_BLOCK_ROWS == 0) wakeFor(stream, (size_t(i) + 1) / XREF_BLOCK_ROWS - 1);
}

bool xrefStreamTail(const WorkingSet& set, const int64_t* offsets, int64_t xrefPosition, XrefRowStream* stream,
                    ByteBuffer* out) {
  const int64_t highest = outputHighestObject(set);
  ByteBuffer dictionary;
  if (!appendTrailerReferences(set, xrefPosition, &dictionary)) return false;
  const char* entries = reinterpret_cast<const char*>(dictionary.data());
  int length;
  // The stream lists itself, so xrefPosition must be the place in the file where the object
  // appended here will start.
  const XrefStreamRow last = {highest + 1, 1, uint64_t(xrefPosition), 0};

  bool streamed = false;
  const int w2Foretold = stream->secondWidth, w3Foretold = stream->thirdWidth;
  if (stream->running) {
    // The row goes in before ready is raised, and ready before the wake, or a compressor could
    // read an unset row or go back to waiting.
    stream->rows[size_t(highest) + 1] = keptRow(last);
    stream->ready.store(stream->total, std::memory_order_release);
    wakeFor(stream, stream->blockCount - 1);
    endCompressors(stream);
    streamed = stream->total == size_t(highest) + 2;
    for (int t = 0; t < stream->compressorCount; ++t) streamed = streamed && !stream->compressors[t].failed;
    // The rows are already deflated, so a single wrong guess, such as a stream foretold as written
    // that wasn't, can't be mended in place and discards the blocks.
    for (int64_t i = 1; streamed && i <= highest; ++i) streamed = sameRow(stream->rows[size_t(i)], trueRow(set, offsets, i));
    int w2, w3;
    if (streamed) {
      KeptXrefRow largest = {0, 0, 0};
      for (size_t i = 0; i < stream->total; ++i) {
        if (stream->rows[i].second > largest.second) largest.second = stream->rows[i].second;
        if (stream->rows[i].third > largest.third) largest.third = stream->rows[i].third;
      }
      const XrefStreamRow probe = {0, 0, largest.second, largest.third};
      xrefRowWidths(&probe, 1, &w2, &w3);
      // The compressed lines were laid out with the foretold widths; the dictionary must name the
      // same ones, so a difference also leads to the rebuild.
      streamed = w2 == w2Foretold && w3 == w3Foretold;
    }
    ByteBuffer packed;
    ByteBuffer pieces[XrefRowStream::MOST_COMPRESSORS];
    for (int t = 0; t < stream->compressorCount; ++t) pieces[t] = static_cast<ByteBuffer&&>(stream->compressors[t].packed);
    // A failure here ends the call instead of falling back, since out may already hold part of the
    // object.
    if (streamed && (!joinRowBlocks(pieces, stream->blockCount, stream->blockStart.data(), stream->blockAdler.data(),
                                    stream->compressorCount, stream->total, 2 + w2 + w3, &packed) ||
                     !appendXrefStreamWithData(highest + 1, highest + 2, nullptr, stream->total, w2, w3, entries, true,
                                               packed.data(), packed.used(), out)))
      return false;
  }
  if (!streamed) {
    // The kept rows are given back before the full ones are allocated, so that both tables aren't
    // held at once.
    stream->rows.release();
    Array<XrefStreamRow> rows;
    if (!rows.allocate(size_t(highest) + 2)) return false;
    rows[0] = {0, 0, 0, 65535};
    for (int64_t i = 1; i <= highest; ++i) rows[size_t(i)] = trueRow(set, offsets, i);
    rows[size_t(highest) + 1] = last;
    // The same size test as in startXrefRows, so a large source whose streaming was dropped still
    // gets its rows packed in blocks, now on this thread.
    if (!rowsInBlocks(set)) {
      if (!appendXrefStreamObject(highest + 1, highest + 2, rows.data(), rows.count(), entries, true, out)) return false;
    } else {
      int w2, w3;
      xrefRowWidths(rows.data(), rows.count(), &w2, &w3);
      ByteBuffer packed;
      if (!deflateRowsInBlocks(rows.data(), rows.count(), w2, w3, &packed) ||
          !appendXrefStreamWithData(highest + 1, highest + 2, rows.data(), rows.count(), w2, w3, entries, true,
                                    packed.data(), packed.used(), out))
        return false;
    }
  }
  char tail[64];
  length = std::snprintf(tail, sizeof tail, "startxref\n%lld\n%%%%EOF\n", static_cast<long long>(xrefPosition));
  return out->append(tail, size_t(length));
}
