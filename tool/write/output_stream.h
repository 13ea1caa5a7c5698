// The output on its way to a temporary file beside the final path. Pieces
// are gathered in batches: bytes of the source are referred to where they
// stand, bytes of the output's own making are copied into the batch. A
// writer thread writes the batches in turn while the next ones are filled.
#ifndef ORVANE_WRITE_OUTPUT_STREAM_H
#define ORVANE_WRITE_OUTPUT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <cstring>

#include "platform/block.h"
#include "platform/platform.h"
#include "tool/write/lead_copy.h"

struct OutputBatch {
  Array<platform::WriteSpan> spans;
  size_t spanCount = 0;
  Block arena;  // the output's own bytes of this batch
  size_t arenaUsed = 0;
  size_t bytes = 0;   // bytes the spans hold
  const uint8_t* copiedReach = nullptr;  // the end of the furthest piece of the source copied into the arena
  bool last = false;  // no batch follows: the writer ends
};

struct OutputStream {
  static constexpr int BATCHES = 4;
  static constexpr size_t SPAN_PART = 1u << 20;
  // A piece this short is copied into the batch when a writer thread takes
  // it: the kernel spends longer on a piece of a gathered write than a copy of it costs.
  static constexpr size_t COPIED_BELOW = 1024;
  // Below this an output is written by the caller from one batch: a writer
  // thread and batches made present cost more than the writes they overlap.
  static constexpr int64_t THREADED_FROM = int64_t(2) << 20;
  OutputBatch batches[BATCHES];
  int filling = 0;  // the batch being filled; the ones after it wait for the writer
  int writing = 0;  // the writer's next batch
  platform::Thread writer;
  platform::Semaphore ready;  // batches handed to the writer
  platform::Semaphore empty;  // batches written, to be filled again
  bool threaded = false;      // false: each batch is written where it is handed over
  std::atomic<bool> writeFailed{false};
  int64_t position = 0;  // bytes of output so far, written or gathered
  bool failed = false;   // a write failed: the output can't be completed
  platform::File file;
  Block tempPath;
  bool tempExists = false;
  // Bytes of the source that come out unchanged and in a row: objects that
  // follow each other with one line feed between them in the source are
  // gathered as one piece.
  const uint8_t* spanStart = nullptr;
  const uint8_t* spanEnd = nullptr;
  const uint8_t* sourceEnd = nullptr;
  // A mapped source: the writer gives back the pages it has written behind
  // it, so that the mapping's release at the end is short.
  const uint8_t* mappedSource = nullptr;
  // what the object loop may still read behind the writer stays
  static constexpr size_t RELEASE_MARGIN = size_t(16) << 20;
  // Leading bytes that a copy ahead writes (tool/write/lead_copy.h): what is
  // gathered before leadEnd is checked against the source's bytes at the same
  // offsets instead of written, up to the first piece that differs.
  LeadCopy* lead = nullptr;
  int64_t leadEnd = 0;
  int64_t leadReleased = 0;  // the checked bytes up to here were given back to the mapping

  ~OutputStream() { discard(); }

  // The batches' memory and, for an output of about expectedLength bytes
  // from THREADED_FROM on, the writer; false when there is no memory.
  bool prepare(int64_t expectedLength);
  // Stop the writer, close and delete the temporary file.
  void discard();
  // Everything gathered goes to the file; failed says whether it all went.
  void flush();

  // The output's bytes from here on are checked against the copy ahead before written.
  void followLead(LeadCopy* copy) {
    lead = copy;
    leadEnd = copy->planned;
    leadReleased = 0;
  }

  // Bytes of the output's own making (or of a decoded buffer).
  void write(const void* bytes, size_t length) {
    if (position < leadEnd) {
      const size_t kept = keptInLead(static_cast<const uint8_t*>(bytes), length);
      bytes = static_cast<const uint8_t*>(bytes) + kept;
      length -= kept;
      if (length == 0) return;
    }
    position += static_cast<int64_t>(length);
    flushSpan();
    copyOwn(bytes, length);
  }
  void writeText(const char* text) { write(text, std::strlen(text)); }
  void writeByte(uint8_t byte) { write(&byte, 1); }

  // Bytes that stand in the source image as they are to be written.
  void writeSource(const uint8_t* from, size_t length) {
    if (position < leadEnd) {
      const size_t kept = keptInLead(from, length);
      from += kept;
      length -= kept;
      if (length == 0) return;
    }
    position += static_cast<int64_t>(length);
    if (spanEnd != from || !spanStart) {
      flushSpan();
      spanStart = from;
    }
    spanEnd = from + length;
    // a long run of the source goes to the writer in parts, so that it starts early
    if (static_cast<size_t>(spanEnd - spanStart) >= SPAN_PART) flushSpan();
  }

  // The line feed after an object copied from the source: when the source
  // has one there too, it joins the span.
  void writeLineFeedAfterSource() {
    if (spanStart && spanEnd < sourceEnd && *spanEnd == '\n') {
      writeSource(spanEnd, 1);
    } else {
      writeByte('\n');
    }
  }

  // length bytes (at most ROOM_LIMIT) to be filled in place, counted as
  // written.
  static constexpr size_t ROOM_LIMIT = 64;
  char* room(size_t length);

 private:
  void flushSpan() {
    if (spanStart != spanEnd) addSpan(spanStart, static_cast<size_t>(spanEnd - spanStart));
    spanStart = spanEnd = nullptr;
  }
  void addSpan(const void* bytes, size_t length);
  void copyOwn(const void* bytes, size_t length);
  uint8_t* reserveOwn(size_t length);
  void submit();
  bool startWriter();
  void stopWriter();
  static void writerMain(void* context);
  void releaseBehind(const OutputBatch& batch);
  // How many of the bytes at the position the copy ahead holds as they are
  // (they count as written); the first that differ end the copy's part.
  size_t keptInLead(const uint8_t* bytes, size_t length);
  void leaveLead();
  // The copy ahead done with before the first batch is written: false when it failed.
  bool settleLead();
};

// What an OutputStream takes, into a ByteBuffer instead: the bytes of an
// object written into an object stream's data or held back for later.
struct ByteBufferSink {
  ByteBuffer* buffer;
  bool ok = true;
  void write(const void* bytes, size_t length) {
    if (ok && !buffer->append(bytes, length)) ok = false;
  }
  void writeSource(const uint8_t* from, size_t length) { write(from, length); }
  void writeText(const char* text) { write(text, std::strlen(text)); }
  void writeByte(uint8_t byte) { write(&byte, 1); }
};

// An output written whole, its file and temporary name handed over from the
// stream, so that it goes in place after the stream and the file's memory
// are gone: a batch puts it in place in the file's turn.
struct KeptOutput;
// nullptr when there is no memory for it (the stream keeps the file then).
KeptOutput* keepOutput(OutputStream* out, const char* outputPath, bool replacesSource);
// OutputPlacing and OutputDropping (tool/link/output_turn.h) of a KeptOutput.
bool placeKeptOutput(void* kept);
void dropKeptOutput(void* kept);

#endif
