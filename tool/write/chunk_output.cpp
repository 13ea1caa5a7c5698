/*
 * Gathers output as a list of pieces that either point into the source or stand for bytes in the
 * run's own buffer. Adjacent source writes grow one pending span, which is flushed before own
 * bytes are added and at finish, so pieces keep the output's order. A failed append clears ok_,
 * which finish reports.
 */
#include "tool/write/chunk_output.h"

#include <cstring>

#include "tool/write/output_stream.h"

ChunkSink::ChunkSink(const uint8_t* sourceEnd, ByteBuffer* own, ByteBuffer* pieces)
    : own_(own), pieces_(pieces), sourceEnd_(sourceEnd) {
  own_->clear();
  pieces_->clear();
}

void ChunkSink::write(const void* bytes, size_t length) {
  position += static_cast<int64_t>(length);
  flushSpan();
  addOwn(bytes, length);
}

void ChunkSink::writeSource(const uint8_t* from, size_t length) {
  position += static_cast<int64_t>(length);
  if (spanEnd_ != from || !spanStart_) {
    flushSpan();
    spanStart_ = from;
  }
  spanEnd_ = from + length;
}

void ChunkSink::writeLineFeedAfterSource() {
  // Taking the source's own line feed lets the span go on unbroken; otherwise one own byte ends
  // it.
  if (spanStart_ && spanEnd_ < sourceEnd_ && *spanEnd_ == '\n') {
    writeSource(spanEnd_, 1);
  } else {
    const uint8_t lineFeed = '\n';
    write(&lineFeed, 1);
  }
}

bool ChunkSink::finish() {
  flushSpan();
  return ok_;
}

void ChunkSink::flushSpan() {
  if (spanStart_ != spanEnd_) {
    const size_t length = static_cast<size_t>(spanEnd_ - spanStart_);
    if (length < OutputStream::COPIED_BELOW) {
      addOwn(spanStart_, length);
    } else {
      const ChunkPiece piece{spanStart_, length};
      if (ok_ && !pieces_->append(&piece, sizeof piece)) ok_ = false;
    }
  }
  spanStart_ = spanEnd_ = nullptr;
}

void ChunkSink::addOwn(const void* bytes, size_t length) {
  if (!ok_ || length == 0) return;
  if (!own_->append(bytes, length)) {
    ok_ = false;
    return;
  }
  // own bytes right after the last own piece extend it
  if (pieces_->used() >= sizeof(ChunkPiece)) {
    uint8_t* at = pieces_->data() + pieces_->used() - sizeof(ChunkPiece);
    ChunkPiece last;
    std::memcpy(&last, at, sizeof last);
    // Writes of 10 and then 5 own bytes leave one record of length 15.
    if (!last.bytes) {
      last.length += length;
      std::memcpy(at, &last, sizeof last);
      return;
    }
  }
  const ChunkPiece piece{nullptr, length};
  if (!pieces_->append(&piece, sizeof piece)) ok_ = false;
}
