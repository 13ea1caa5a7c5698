/*
 * Gathers output pieces into batches of spans and writes each batch to the file in one call,
 * either on the spot or through a writer thread. The filling side and the writer go round the same
 * ring of batches, with one semaphore counting batches handed over and another those free again.
 * Where a copy ahead covers the leading bytes, they are compared rather than gathered, and that
 * copy is settled before the first write. A flush must come before the file is handed on, because
 * stopping the writer drops what is still being filled. The end of the code moves a finished file
 * out of the stream, to be committed or deleted later.
 */
#include "tool/write/output_stream.h"

#include <cstring>
#include <new>

namespace {

// A batch goes out at whichever comes first: 4096 spans, no room left in the arena, or BATCH_BYTES
// gathered.
constexpr size_t BATCH_SPANS = 4096;
constexpr size_t BATCH_ARENA = 256u << 10;
// a small output's one arena: its pieces come by faults, fewer than a large arena's pages made present
constexpr size_t SMALL_ARENA = 64u << 10;
// A batch this full goes to the writer: small enough that writing starts
// early and the last batch is soon done.
constexpr size_t BATCH_BYTES = 2u << 20;
// The bytes that the copy ahead holds and the writer checked go back to the mapping in steps this long.
constexpr int64_t LEAD_RELEASE_STEP = int64_t(4) << 20;

void resetBatch(OutputBatch* batch) {
  batch->spanCount = 0;
  batch->arenaUsed = 0;
  batch->bytes = 0;
  batch->copiedReach = nullptr;
  batch->last = false;
}

}  // namespace

void OutputStream::writerMain(void* context) {
  OutputStream* out = static_cast<OutputStream*>(context);
  for (;;) {
    platform::waitSemaphore(&out->ready);
    OutputBatch& batch = out->batches[out->writing];
    // The closing batch carries no data, so the thread ends without posting empty or touching the
    // lead copy.
    if (batch.last) return;
    if (!out->settleLead()) out->writeFailed.store(true, std::memory_order_relaxed);
    // after a failure the rest is only taken, never written
    if (!out->writeFailed.load(std::memory_order_relaxed) &&
        !platform::writeSpans(out->file, batch.spans.data(), batch.spanCount))
      out->writeFailed.store(true, std::memory_order_relaxed);
    // This must come before empty is posted, as the filling side may reset the batch from then on.
    // The post is also made after a failure, or submit would wait for ever.
    if (out->mappedSource) out->releaseBehind(batch);
    out->writing = (out->writing + 1) % BATCHES;
    platform::postSemaphore(&out->empty);
  }
}

void OutputStream::releaseBehind(const OutputBatch& batch) {
  // Short source pieces copied into the arena no longer point into the mapping, so their reach
  // starts the search. With a highest end of 20 MiB, the pages up to 4 MiB are released.
  const uint8_t* highest = batch.copiedReach;
  for (size_t k = 0; k < batch.spanCount; ++k) {
    const uint8_t* bytes = static_cast<const uint8_t*>(batch.spans[k].bytes);
    if (bytes >= mappedSource && bytes < sourceEnd && bytes + batch.spans[k].length > highest)
      highest = bytes + batch.spans[k].length;
  }
  if (highest && static_cast<size_t>(highest - mappedSource) > RELEASE_MARGIN)
    platform::releaseMappingUpTo(mappedSource, static_cast<size_t>(highest - mappedSource) - RELEASE_MARGIN);
}

bool OutputStream::prepare(int64_t expectedLength) {
  // written in turn by this thread, the output needs the first batch alone
  const int used = expectedLength < THREADED_FROM ? 1 : BATCHES;
  const size_t arena = used == 1 ? SMALL_ARENA : BATCH_ARENA;
  for (int b = 0; b < used; ++b) {
    if (!batches[b].spans.allocate(BATCH_SPANS) || !batches[b].arena.allocate(arena)) return false;
  }
  // A failed start is no error: threaded stays false and submit writes each batch itself. With a
  // single batch filling never moves, so the others need no memory.
  if (used == BATCHES) startWriter();
  return true;
}

// Without semaphores or a thread the batches are written in turn by this thread.
bool OutputStream::startWriter() {
  // The writer may be started again in mid-output by copyOwn, so it has to begin at the batch
  // being filled, not at 0.
  writing = filling;
  if (!platform::createSemaphore(&ready, 0)) return false;
  // The batch being filled is not counted as empty. Three submits therefore pass without waiting,
  // and the fourth blocks until the writer has finished a batch.
  if (!platform::createSemaphore(&empty, BATCHES - 1)) {
    platform::destroySemaphore(&ready);
    return false;
  }
  if (!platform::startThread(&writer, writerMain, this)) {
    platform::destroySemaphore(&ready);
    platform::destroySemaphore(&empty);
    return false;
  }
  threaded = true;
  return true;
}

// Every batch handed over is written (or dropped after a failure) when this returns.
void OutputStream::stopWriter() {
  if (!threaded) return;
  OutputBatch& batch = batches[filling];
  resetBatch(&batch);
  // The mark queues behind the batches handed over before: with two waiting, the writer writes
  // both and then meets it.
  batch.last = true;
  platform::postSemaphore(&ready);
  platform::joinThread(&writer);
  platform::destroySemaphore(&ready);
  platform::destroySemaphore(&empty);
  threaded = false;
  resetBatch(&batch);
  if (writeFailed.load()) failed = true;
}

void OutputStream::discard() {
  // The writer and the lead copy are done with before the file is closed, and the file is closed
  // before it is deleted.
  stopWriter();
  if (lead) LeadCopy::dropLeadCopy(lead);
  lead = nullptr;
  leadEnd = 0;
  if (file.isOpen()) platform::closeFile(&file);
  if (tempExists) platform::deleteFile(reinterpret_cast<const char*>(tempPath.data()));
  tempExists = false;
}

// The filling batch goes to the writer; the next one is filled once written.
void OutputStream::submit() {
  OutputBatch& full = batches[filling];
  if (full.spanCount == 0) return;
  if (failed) {
    resetBatch(&full);
    return;
  }
  if (!threaded) {
    if (!settleLead() || !platform::writeSpans(file, full.spans.data(), full.spanCount)) failed = true;
    resetBatch(&full);
    return;
  }
  platform::postSemaphore(&ready);
  platform::waitSemaphore(&empty);
  if (writeFailed.load(std::memory_order_relaxed)) failed = true;
  filling = (filling + 1) % BATCHES;
  resetBatch(&batches[filling]);
}

void OutputStream::flush() {
  // An output that ends inside the lead cuts the copy off at the current position.
  if (position < leadEnd) leaveLead();
  flushSpan();
  submit();
  stopWriter();
  // When everything lay in the lead, no batch was ever written, so the copy is settled here;
  // otherwise lead is already null and this returns true.
  if (!settleLead()) failed = true;
}

size_t OutputStream::keptInLead(const uint8_t* bytes, size_t length) {
  const uint8_t* expected = lead->source + position;
  const size_t room = static_cast<size_t>(leadEnd - position);
  const size_t inside = length < room ? length : room;
  // A source piece at its own offset needs no comparison. Any difference hands the whole piece
  // back to the caller, including a beginning that matches.
  if (bytes != expected && std::memcmp(bytes, expected, inside) != 0) {
    leaveLead();
    return 0;
  }
  // With position 900, leadEnd 1000 and a piece of 150, 100 bytes are kept, the lead ends and the
  // caller writes the other 50.
  position += static_cast<int64_t>(inside);
  if (position >= leadEnd) {
    leaveLead();
  } else if (mappedSource && position - leadReleased >= LEAD_RELEASE_STEP) {
    // behind both the copy and the check the pages are done with
    leadReleased = position;
    const int64_t copied = lead->copied.load(std::memory_order_acquire);
    const int64_t done = copied < position ? copied : position;
    if (done > static_cast<int64_t>(RELEASE_MARGIN))
      platform::releaseMappingUpTo(mappedSource, static_cast<size_t>(done) - RELEASE_MARGIN);
  }
  return inside;
}

void OutputStream::leaveLead() {
  leadEnd = 0;
  stopLeadCopyAt(lead, position);
}

bool OutputStream::settleLead() {
  if (!lead) return true;
  LeadCopy* copy = lead;
  // Cleared first, so that the copy is finished once only. No batch is submitted while position is
  // below leadEnd, so the writer does not take lead while keptInLead still uses it.
  lead = nullptr;
  return finishLeadCopy(copy);
}

void OutputStream::addSpan(const void* bytes, size_t length) {
  if (failed || length == 0) return;
  if (threaded && length < COPIED_BELOW) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    std::memcpy(reserveOwn(length), from, length);
    // Looked up after reserveOwn, which may have submitted the old batch and moved on to another.
    OutputBatch& into = batches[filling];
    if (from >= mappedSource && from + length <= sourceEnd && from + length > into.copiedReach)
      into.copiedReach = from + length;
    if (into.bytes >= BATCH_BYTES) submit();
    return;
  }
  OutputBatch* batch = &batches[filling];
  if (batch->spanCount == BATCH_SPANS) {
    submit();
    batch = &batches[filling];
  }
  // Only the pointer is kept, so the bytes must stay unchanged until the batch is written.
  batch->spans[batch->spanCount++] = {bytes, length};
  batch->bytes += length;
  if (batch->bytes >= BATCH_BYTES) submit();
}

// The length must fit an empty arena. Reaching BATCH_BYTES does not submit here, because the
// caller has yet to fill the returned bytes.
uint8_t* OutputStream::reserveOwn(size_t length) {
  OutputBatch* batch = &batches[filling];
  if (batch->arena.size() - batch->arenaUsed < length || batch->spanCount == BATCH_SPANS) {
    submit();
    batch = &batches[filling];
  }
  uint8_t* at = batch->arena.data() + batch->arenaUsed;
  batch->arenaUsed += length;
  batch->bytes += length;
  // own bytes right after the batch's last own bytes extend that piece
  if (batch->spanCount) {
    platform::WriteSpan& last = batch->spans[batch->spanCount - 1];
    // Two pieces of 10 and 5 bytes in a row become one span of 15; a source span between them
    // keeps them apart.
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
  if (length > batches[filling].arena.size()) {
    // larger than a batch holds: everything before it is written first
    bool wasThreaded = threaded;
    submit();
    // The writer has to finish before this thread writes to the same file, or the pieces would
    // land out of order.
    stopWriter();
    if (!failed && (!settleLead() || !platform::writeBytes(file, bytes, static_cast<int64_t>(length)))) failed = true;
    if (wasThreaded) startWriter();
    return;
  }
  std::memcpy(reserveOwn(length), bytes, length);
  if (batches[filling].bytes >= BATCH_BYTES) submit();
}

char* OutputStream::room(size_t length) {
  // The bytes are not known yet and can't be compared, so the lead ends here. The caller fills
  // them before its next call on the stream, which may submit the batch.
  if (position < leadEnd) leaveLead();
  position += static_cast<int64_t>(length);
  flushSpan();
  // nothing is written after a failure: the bytes go nowhere
  static thread_local uint8_t spare[ROOM_LIMIT];
  if (failed) return reinterpret_cast<char*>(spare);
  return reinterpret_cast<char*>(reserveOwn(length));
}

struct KeptOutput {
  platform::File file;
  Block tempPath;
  bool tempExists = false;
  Block outputPath;
  bool replacesSource = false;
};

KeptOutput* keepOutput(OutputStream* out, const char* outputPath, bool replacesSource) {
  void* room = platform::allocateBlock(sizeof(KeptOutput));
  if (!room) return nullptr;
  KeptOutput* kept = new (room) KeptOutput;
  const size_t length = std::strlen(outputPath) + 1;
  // The allocations come before anything is taken from the stream, so dropping kept here leaves
  // the stream's file and temporary name alone.
  if (!kept->outputPath.allocate(length)) {
    dropKeptOutput(kept);
    return nullptr;
  }
  std::memcpy(kept->outputPath.data(), outputPath, length);
  kept->replacesSource = replacesSource;
  kept->file = out->file;
  out->file = platform::File();
  kept->tempPath = static_cast<Block&&>(out->tempPath);
  kept->tempExists = out->tempExists;
  // The stream's destructor calls discard, which would otherwise delete the temporary file now
  // owned by kept.
  out->tempExists = false;
  return kept;
}

bool placeKeptOutput(void* context) {
  KeptOutput* kept = static_cast<KeptOutput*>(context);
  char* tempPath = reinterpret_cast<char*>(kept->tempPath.data());
  const bool committed = platform::commitTemporary(&kept->file, tempPath,
                                                   reinterpret_cast<const char*>(kept->outputPath.data()),
                                                   kept->replacesSource);
  // An empty path after the commit means that no temporary file is left for dropKeptOutput to
  // delete. This is read whether or not the commit succeeded, and kept itself stays allocated.
  kept->tempExists = tempPath[0] != 0;
  return committed;
}

void dropKeptOutput(void* context) {
  KeptOutput* kept = static_cast<KeptOutput*>(context);
  if (kept->file.isOpen()) platform::closeFile(&kept->file);
  if (kept->tempExists) platform::deleteFile(reinterpret_cast<const char*>(kept->tempPath.data()));
  // The object was built by placement new in a block, so it is destroyed by hand before the block
  // is released.
  kept->~KeptOutput();
  platform::releaseBlock(kept);
}
