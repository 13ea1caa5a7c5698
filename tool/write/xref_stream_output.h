// Output of a source whose cross-reference is (partly) a stream: its object
// streams stay as they are, the objects that change leave them, and the new
// cross-reference is a stream too.
#ifndef ORVANE_WRITE_XREF_STREAM_OUTPUT_H
#define ORVANE_WRITE_XREF_STREAM_OUTPUT_H

#include <atomic>
#include <cstdint>

#include "platform/block.h"
#include "platform/platform.h"
#include "tool/pdfread/flate_decode.h"
#include "tool/pdfread/xref_stream.h"
#include "tool/workset/working_set.h"

// The output needs a cross-reference stream: the source's newest section is
// one, or some object lives in an object stream (which no table can say).
bool writesXrefStream(const XrefTable& table);


// The rows of the output's cross-reference stream, compressed while the
// objects are written: row i is known once object i is written, but for an
// object inside a stream written later, whose row is foretold from that
// stream's header. A large source's rows are compressed in blocks of
// XREF_BLOCK_ROWS apart, each by the thread whose turn it is; at the end
// every row and both field widths are checked against the true ones, and a
// single difference has the data made again from the true rows, in the
// same blocks, so the bytes are the same either way.
constexpr size_t XREF_BLOCK_ROWS = 8192;
struct XrefRowStream;
// A row as the stream keeps it, half the size of an XrefStreamRow: its number is its place.
struct KeptXrefRow {
  uint64_t second;
  uint32_t third;
  uint8_t type;
};
struct XrefRowCompressor {
  XrefRowStream* stream = nullptr;
  int index = 0;                 // takes the blocks index, index + compressors, ...
  platform::Semaphore more;      // a block of its turn may be complete
  platform::Thread thread;
  ByteBuffer packed;             // its blocks, one after the other
  bool failed = false;
};
struct XrefRowStream {
  Array<KeptXrefRow> rows;  // 0..N+1
  Array<uint8_t> foretold;    // by number: 0 not asked, 1 to be written, 2 not
  int secondWidth = 0;
  int thirdWidth = 0;
  size_t total = 0;
  size_t blockCount = 0;
  std::atomic<size_t> ready{0};  // rows final, for the compressors
  std::atomic<bool> cancelled{false};
  static constexpr int MOST_COMPRESSORS = 3;
  XrefRowCompressor compressors[MOST_COMPRESSORS];
  int compressorCount = 0;
  Array<size_t> blockStart;   // by block: where its bytes begin in its compressor's packed
  Array<uint32_t> blockAdler; // by block: the Adler-32 of its rows' lines
  bool running = false;

  ~XrefRowStream() { stop(); }
  void stop();
};

// Start compressing; false when it can't (the tail then makes the data).
bool startXrefRows(const WorkingSet& set, XrefRowStream* stream);
// Object i has been handled by the writer.
void noteObjectWritten(const WorkingSet& set, const int64_t* offsets, int64_t i, XrefRowStream* stream);

// The cross-reference stream (object N+1) for the objects written at
// offsets (0: not written), then "startxref" and "%%EOF". With rows being
// compressed (stream running), their data is used when it holds.
bool xrefStreamTail(const WorkingSet& set, const int64_t* offsets, int64_t xrefPosition, XrefRowStream* stream,
                    ByteBuffer* out);

#endif
