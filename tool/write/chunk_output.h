// What a run of objects comes to in the output, made on a thread ahead of
// the object loop: the pieces of the source referred to where they stand,
// and between them bytes copied into a buffer of the run's own, so that the
// loop only hands them on.
#ifndef ORVANE_WRITE_CHUNK_OUTPUT_H
#define ORVANE_WRITE_CHUNK_OUTPUT_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"

// bytes nullptr: the next length bytes of the run's own buffer.
struct ChunkPiece {
  const uint8_t* bytes;
  size_t length;
};

// Takes what an OutputStream takes (and counts its position the same way),
// gathering it for the loop; a short piece of the source is copied, as the
// stream's writer would copy it.
class ChunkSink {
 public:
  // Into own and pieces, both emptied first.
  ChunkSink(const uint8_t* sourceEnd, ByteBuffer* own, ByteBuffer* pieces);

  void write(const void* bytes, size_t length);
  void writeSource(const uint8_t* from, size_t length);
  void writeLineFeedAfterSource();
  // The gathered pieces in order; false when memory ran out on the way.
  bool finish();

  int64_t position = 0;

 private:
  void flushSpan();
  void addOwn(const void* bytes, size_t length);

  ByteBuffer* own_;
  ByteBuffer* pieces_;  // ChunkPiece records
  const uint8_t* sourceEnd_;
  const uint8_t* spanStart_ = nullptr;
  const uint8_t* spanEnd_ = nullptr;
  bool ok_ = true;
};

#endif
