#include "tool/write/object_ends_ahead.h"

#include <new>

#include "tool/pdfread/object_end.h"

namespace {

constexpr uintptr_t GONE = 1;
// Below this many objects, or a source this small, the threads cost more than they save.
constexpr int64_t AHEAD_FROM_OBJECTS = 16384;
constexpr int64_t AHEAD_FROM_BYTES = int64_t(2) << 20;

}  // namespace

void ObjectEndsAhead::start(const SourceImage& image, const XrefTable& table, int64_t highest) {
  if (highest < AHEAD_FROM_OBJECTS || image.length() < AHEAD_FROM_BYTES) return;
  if (static_cast<size_t>(highest) >= table.entries.count()) return;
  int workers = platform::processorCount() / 4;
  if (workers > MOST_WORKERS) workers = MOST_WORKERS;
  if (workers < 1) return;
  image_ = image.begin();
  end_ = image.end();
  table_ = &table;
  highest_ = highest;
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

void ObjectEndsAhead::findChunk(size_t chunk, const uint8_t** ends) const {
  const XrefEntry* entries = table_->entries.data();
  const int64_t first = static_cast<int64_t>(chunk << SHIFT);
  ScanMemo memo;
  for (size_t k = 0; k < CHUNK; ++k) {
    ends[k] = nullptr;
    const int64_t i = first + static_cast<int64_t>(k);
    // after a string that runs to the end the loop's own memo reads the rest otherwise
    if (i < 1 || i > highest_ || memo.unclosedString) continue;
    const XrefEntry& entry = entries[i];
    const int64_t p = entry.offset;
    if (entry.kind != XREF_IN_USE || p < 0 || !objectHeaderAt(image_, end_, p, i)) continue;
    // as the loop bounds the search: by where the table says the next object begins
    const XrefEntry* next = i < highest_ ? &entries[i + 1] : nullptr;
    const bool nextBegins = next && next->kind == XREF_IN_USE && next->offset > p;
    const uint8_t* bound = nextBegins && next->offset < end_ - image_ ? image_ + next->offset : nullptr;
    LengthCorrection correction;
    const uint8_t* objectEnd = findWrittenObjectEnd(image_ + p, end_, &correction, bound, &memo);
    if (!objectEnd || correction.valueStart || correction.endstreamAt || memo.unclosedString) continue;
    if (nextBegins && image_ + next->offset < objectEnd) continue;
    ends[k] = objectEnd;
  }
}

void ObjectEndsAhead::work(void* context) {
  ObjectEndsAhead* self = static_cast<ObjectEndsAhead*>(context);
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
    const uint8_t** ends = nullptr;
    if (at->load(std::memory_order_acquire) == 0)
      ends = static_cast<const uint8_t**>(platform::allocateBlock(CHUNK * sizeof(const uint8_t*)));
    if (ends) {
      self->findChunk(c, ends);
      uintptr_t expected = 0;
      // a chunk the loop passed meanwhile is of no more use
      if (at->compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(ends), std::memory_order_acq_rel)) continue;
      platform::releaseBlock(ends);
    }
    platform::postSemaphore(&self->room_);
  }
}

void ObjectEndsAhead::leaveChunk(size_t chunk) {
  const uintptr_t held = slot(chunk)->exchange(GONE, std::memory_order_acq_rel);
  if (held == 0 || held == GONE) return;
  platform::releaseBlock(reinterpret_cast<void*>(held));
  platform::postSemaphore(&room_);
}

const uint8_t* ObjectEndsAhead::plainEnd(int64_t i) {
  if (workerCount_ == 0 || i < 1 || i > highest_) return nullptr;
  const size_t c = static_cast<size_t>(i) >> SHIFT;
  while (current_ < c) leaveChunk(current_++);
  if (c < current_) return nullptr;
  const uintptr_t held = slot(c)->load(std::memory_order_acquire);
  if (held == 0 || held == GONE) return nullptr;
  return reinterpret_cast<const uint8_t* const*>(held)[static_cast<size_t>(i) & (CHUNK - 1)];
}

void ObjectEndsAhead::stop() {
  if (workerCount_ == 0) return;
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
