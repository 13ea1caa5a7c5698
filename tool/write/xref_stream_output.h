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


// The rows of the output's cross-reference stream, compressed on a thread
// of their own while the objects are written: row i is known once object i
// is written, but for an object inside a stream written later, whose row is
// foretold from that stream's header. At the end every row and both field
// widths are checked against the true ones; a single difference and the
// data is made again from the true rows, so the bytes are the same either way.
struct XrefRowStream {
  Array<XrefStreamRow> rows;  // 0..N+1
  Array<uint8_t> foretold;    // by number: 0 not asked, 1 to be written, 2 not
  int secondWidth = 0;
  int thirdWidth = 0;
  size_t total = 0;
  std::atomic<size_t> ready{0};  // rows final, for the compressor
  size_t announced = 0;          // ready when the compressor was last woken
  std::atomic<bool> cancelled{false};
  platform::Semaphore more;
  platform::Thread compressor;
  bool running = false;
  // the compressor's own
  DeflateStream deflater;
  ByteBuffer packed;
  Block lines;
  uint8_t above[XREF_ROW_MOST] = {};
  size_t taken = 0;
  bool failed = false;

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
