/*
 * Worker threads claim chunks of 1024 records in ascending order, fill them and publish each
 * block's address in the chunk's atomic slot, where record() looks it up. A semaphore bounds the
 * blocks held ahead: a published chunk keeps its permit until the loop passes it. While the
 * threads run, an atomic swap on the slot decides whether the worker or the loop frees a block.
 * record() never waits; it answers null for a chunk that isn't ready.
 */
#include "tool/pdfread/chunks_ahead.h"

#include <new>

namespace {

constexpr uintptr_t GONE = 1;
// Below this many objects, or a source this small, the threads cost more than they save.
constexpr int64_t AHEAD_FROM_OBJECTS = 16384;
constexpr int64_t AHEAD_FROM_BYTES = int64_t(2) << 20;

}  // namespace

int chunksAheadWorkers(int64_t highest, int64_t sourceLength) {
  if (highest < AHEAD_FROM_OBJECTS || sourceLength < AHEAD_FROM_BYTES) return 0;
  // Rounds down: three processors give 0, so no threads, and eleven give 2.
  return platform::processorCount() / 4;
}

void ChunksAhead::start(int64_t highest, size_t recordSize, MakeChunk make, const void* context, int workers,
                        const std::atomic<bool>* makePassed) {
  if (workers > MOST_WORKERS) workers = MOST_WORKERS;
  if (workers < 1 || highest < 1 || workerCount_ > 0) return;
  highest_ = highest;
  recordSize_ = recordSize;
  make_ = make;
  context_ = context;
  makePassed_ = makePassed;
  // The highest object needs a place too: 2048 falls in chunk 2, so there are three chunks.
  chunks_ = (static_cast<size_t>(highest) >> SHIFT) + 1;
  if (!slots_.allocate(chunks_ * sizeof(std::atomic<uintptr_t>))) return;
  for (size_t c = 0; c < chunks_; ++c) new (slot(c)) std::atomic<uintptr_t>(0);
  if (!platform::createSemaphore(&room_, WINDOW)) {
    slots_.release();
    return;
  }
  for (int t = 0; t < workers; ++t) {
    if (!platform::startThread(&workers_[t], work, this)) break;
    ++workerCount_;
  }
  if (workerCount_ == 0) {
    platform::destroySemaphore(&room_);
    slots_.release();
  }
}

void ChunksAhead::work(void* context) {
  ChunksAhead* self = static_cast<ChunksAhead*>(context);
  for (;;) {
    platform::waitSemaphore(&self->room_);
    if (self->cancelled_.load()) return;
    const size_t c = self->nextChunk_.fetch_add(1);
    if (c >= self->chunks_) {
      // the others waiting for room end too
      platform::postSemaphore(&self->room_);
      return;
    }
    std::atomic<uintptr_t>* at = self->slot(c);
    uint8_t* records = nullptr;
    if (at->load(std::memory_order_acquire) == 0 ||
        (self->makePassed_ && self->makePassed_->load(std::memory_order_relaxed)))
      records = static_cast<uint8_t*>(platform::allocateBlock(CHUNK * self->recordSize_));
    if (records) {
      self->make_(self->context_, static_cast<int64_t>(c << SHIFT), records);
      uintptr_t expected = 0;
      // a chunk the loop passed meanwhile is of no more use
      if (at->compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(records), std::memory_order_acq_rel))
        continue;
      platform::releaseBlock(records);
    }
    // Nothing was published, so the permit taken for this chunk goes back.
    platform::postSemaphore(&self->room_);
  }
}

// When the exchange finds 0, a block still being made stays with its worker, whose
// compare-exchange then fails and releases it.
void ChunksAhead::leaveChunk(size_t chunk) {
  const uintptr_t held = slot(chunk)->exchange(GONE, std::memory_order_acq_rel);
  if (held == 0 || held == GONE) return;
  platform::releaseBlock(reinterpret_cast<void*>(held));
  platform::postSemaphore(&room_);
}

// Object 2050 is at index 2 of chunk 2; asking for it releases chunks 0 and 1, so pointers into
// those are no longer valid.
const uint8_t* ChunksAhead::record(int64_t i) {
  if (workerCount_ == 0 || i < 1 || i > highest_) return nullptr;
  const size_t c = static_cast<size_t>(i) >> SHIFT;
  while (current_ < c) leaveChunk(current_++);
  if (c < current_) return nullptr;
  const uintptr_t held = slot(c)->load(std::memory_order_acquire);
  if (held == 0 || held == GONE) return nullptr;
  return reinterpret_cast<const uint8_t*>(held) + (static_cast<size_t>(i) & (CHUNK - 1)) * recordSize_;
}

void ChunksAhead::stop() {
  if (workerCount_ == 0) return;
  // Set before the posts, so that a worker woken by one sees it and ends. The joins must precede
  // the release of the slots, which workers still write to.
  cancelled_.store(true);
  for (int t = 0; t < workerCount_; ++t) platform::postSemaphore(&room_);
  for (int t = 0; t < workerCount_; ++t) platform::joinThread(&workers_[t]);
  workerCount_ = 0;
  for (size_t c = 0; c < chunks_; ++c) {
    const uintptr_t held = slot(c)->load();
    if (held != 0 && held != GONE) platform::releaseBlock(reinterpret_cast<void*>(held));
  }
  platform::destroySemaphore(&room_);
  slots_.release();
}
