#include "tool/rotate/output_stream.h"

namespace {

constexpr size_t BATCH_SPANS = 4096;
constexpr size_t BATCH_ARENA = 1u << 20;
// A batch this full goes to the writer; small enough that writing starts
// early, large enough that starting a thread per batch costs nothing.
constexpr size_t BATCH_BYTES = 4u << 20;

void writeBatch(void* context) {
  OutputBatch* batch = static_cast<OutputBatch*>(context);
  if (!platform::writeSpans(batch->file, batch->spans.data(), batch->spanCount)) batch->failed = true;
}

}  // namespace

bool OutputStream::prepare() {
  for (OutputBatch& batch : batches) {
    if (!batch.spans.allocate(BATCH_SPANS) || !batch.arena.allocate(BATCH_ARENA)) return false;
  }
  return true;
}

void OutputStream::discard() {
  waitForWriter();
  if (file.isOpen()) platform::closeFile(&file);
  if (tempExists) platform::deleteFile(reinterpret_cast<const char*>(tempPath.data()));
  tempExists = false;
}

void OutputStream::waitForWriter() {
  if (!writer.running) return;
  platform::joinThread(&writer);
  OutputBatch& written = batches[1 - filling];
  if (written.failed) failed = true;
}

// The filling batch goes to the writer once the one before it is written;
// the written one is filled next.
void OutputStream::submit() {
  waitForWriter();
  OutputBatch& full = batches[filling];
  if (full.spanCount && !failed) {
    full.file = file;
    full.failed = false;
    if (!platform::startThread(&writer, writeBatch, &full)) {
      writeBatch(&full);
      if (full.failed) failed = true;
    }
  }
  filling = 1 - filling;
  OutputBatch& next = batches[filling];
  next.spanCount = 0;
  next.arenaUsed = 0;
  next.bytes = 0;
}

void OutputStream::flush() {
  flushSpan();
  submit();
  waitForWriter();
}

void OutputStream::addSpan(const void* bytes, size_t length) {
  if (failed || length == 0) return;
  OutputBatch* batch = &batches[filling];
  if (batch->spanCount == BATCH_SPANS) {
    submit();
    batch = &batches[filling];
  }
  batch->spans[batch->spanCount++] = {bytes, length};
  batch->bytes += length;
  if (batch->bytes >= BATCH_BYTES) submit();
}

uint8_t* OutputStream::reserveOwn(size_t length) {
  OutputBatch* batch = &batches[filling];
  if (BATCH_ARENA - batch->arenaUsed < length || batch->spanCount == BATCH_SPANS) {
    submit();
    batch = &batches[filling];
  }
  uint8_t* at = batch->arena.data() + batch->arenaUsed;
  batch->arenaUsed += length;
  batch->bytes += length;
  // own bytes right after the batch's last own bytes extend that piece
  if (batch->spanCount) {
    platform::WriteSpan& last = batch->spans[batch->spanCount - 1];
    if (static_cast<const uint8_t*>(last.bytes) + last.length == at) {
      last.length += length;
      return at;
    }
  }
  batch->spans[batch->spanCount++] = {at, length};
  return at;
}

void OutputStream::copyOwn(const void* bytes, size_t length) {
  if (failed || length == 0) return;
  if (length > BATCH_ARENA) {
    // larger than a batch holds: everything before it is written first
    submit();
    waitForWriter();
    if (!failed && !platform::writeBytes(file, bytes, static_cast<int64_t>(length))) failed = true;
    return;
  }
  std::memcpy(reserveOwn(length), bytes, length);
  if (batches[filling].bytes >= BATCH_BYTES) submit();
}

char* OutputStream::room(size_t length) {
  position += static_cast<int64_t>(length);
  flushSpan();
  // nothing is written after a failure: the bytes go nowhere
  static uint8_t spare[ROOM_LIMIT];
  if (failed) return reinterpret_cast<char*>(spare);
  return reinterpret_cast<char*>(reserveOwn(length));
}
