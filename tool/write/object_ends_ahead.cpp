#include "tool/write/object_ends_ahead.h"

#include <cstring>
#include <new>

#include "platform/platform.h"
#include "tool/pdfread/object_end.h"
#include "tool/workset/object_edits.h"
#include "tool/write/edited_bytes.h"
#include "tool/write/output_stream.h"

namespace {

// The own bytes of a chunk start with room for its short objects, which are
// copied, and a rotation entry an object.
constexpr size_t ROOM_FOR_EDITS = 32;

}  // namespace

ObjectEndsAhead::~ObjectEndsAhead() {
  // the threads first: they may still be writing a chunk
  chunks_.stop();
  for (size_t c = 0; c < outputCount_; ++c) discardOutput(output(c)->load());
  discardOutput(taken_);
  for (std::atomic<ChunkOutput*>& spare : spares_) discardOutput(spare.load());
}

void ObjectEndsAhead::start(const SourceImage& image, const XrefTable& table, int64_t highest, const WorkingSet* writes) {
  if (highest < 1 || static_cast<size_t>(highest) >= table.entries.count()) return;
  image_ = image.begin();
  end_ = image.end();
  table_ = &table;
  highest_ = highest;
  int workers = chunksAheadWorkers(highest, image.length());
  if (writes && workers > 0) {
    // writing too, the threads have more to do than the loop that hands their chunks on
    if (workers < platform::processorCount() / 3) workers = platform::processorCount() / 3;
    const size_t chunks = (static_cast<size_t>(highest) >> ChunksAhead::SHIFT) + 1;
    if (outputs_.allocate(chunks * sizeof(std::atomic<ChunkOutput*>))) {
      outputSlots_ = reinterpret_cast<std::atomic<ChunkOutput*>*>(outputs_.data());
      for (size_t c = 0; c < chunks; ++c) new (outputSlots_ + c) std::atomic<ChunkOutput*>(nullptr);
      outputCount_ = chunks;
      writes_ = writes;
    }
  }
  chunks_.start(highest, sizeof(Record), findChunk, this, workers);
}

void ObjectEndsAhead::findChunk(const void* context, int64_t first, uint8_t* records) {
  const ObjectEndsAhead* self = static_cast<const ObjectEndsAhead*>(context);
  const uint8_t* image = self->image_;
  const uint8_t* end = self->end_;
  const XrefEntry* entries = self->table_->entries.data();
  ScanMemo memo;
  for (size_t k = 0; k < ChunksAhead::CHUNK; ++k) {
    Record found{nullptr, 0};
    const int64_t i = first + static_cast<int64_t>(k);
    const XrefEntry* entry = i >= 1 && i <= self->highest_ ? &entries[i] : nullptr;
    const int64_t p = entry ? entry->offset : -1;
    // after a string that runs to the end the loop's own memo reads the rest otherwise
    if (entry && !self->stringToEnd_.load(std::memory_order_relaxed) && entry->kind == XREF_IN_USE && p >= 0 &&
        objectHeaderAt(image, end, p, i, &found.generation)) {
      // as the loop bounds the search: by where the table says the next object begins
      const XrefEntry* next = i < self->highest_ ? &entries[i + 1] : nullptr;
      const bool nextBegins = next && next->kind == XREF_IN_USE && next->offset > p;
      const uint8_t* bound = nextBegins && next->offset < end - image ? image + next->offset : nullptr;
      LengthCorrection correction;
      const uint8_t* objectEnd = findWrittenObjectEnd(image + p, end, &correction, bound, &memo);
      const bool plain = objectEnd && !correction.valueStart && !correction.endstreamAt && !memo.unclosedString &&
                         !(nextBegins && image + next->offset < objectEnd);
      if (plain) found.end = objectEnd;
      if (memo.unclosedString || memo.dictionaryStrings.to) self->stringToEnd_.store(true, std::memory_order_relaxed);
    }
    std::memcpy(records + k * sizeof found, &found, sizeof found);
  }
  if (self->writes_) self->writeChunk(first, records);
}

// The chunk's objects as writeObject would write them, when each is copied
// whole from its offset, with a turned page's rotation or renamed kids.
void ObjectEndsAhead::writeChunk(int64_t first, const uint8_t* records) const {
  const WorkingSet& set = *writes_;
  const XrefEntry* entries = table_->entries.data();
  const int64_t from = first < 1 ? 1 : first;
  int64_t last = first + static_cast<int64_t>(ChunksAhead::CHUNK) - 1;
  if (last > highest_) last = highest_;
  if (from > last) return;
  size_t room = ChunksAhead::CHUNK * ROOM_FOR_EDITS;
  for (int64_t i = from; i <= last; ++i) {
    const XrefEntry& entry = entries[i];
    if (entry.kind != XREF_IN_USE || entry.offset < 0) continue;
    Record found;
    std::memcpy(&found, records + static_cast<size_t>(i - first) * sizeof found, sizeof found);
    // the information dictionary is written anew, an object elsewhere or with corrections by the loop itself
    if (!found.end || i == set.info.rewritten) return;
    const size_t length = static_cast<size_t>(found.end - (image_ + entry.offset)) + 1;
    if (length < OutputStream::COPIED_BELOW) room += length;
  }
  ChunkOutput* made = takeSpare();
  if (!made) made = new (std::nothrow) ChunkOutput;
  if (!made) return;
  made->first = from;
  made->last = last;
  ChunkSink sink(end_, &made->own, &made->pieces);
  bool ok = (made->objects.count() == ChunksAhead::CHUNK ||
             made->objects.allocate(ChunksAhead::CHUNK, ChunkObject{0, 0, false})) &&
            made->own.reserve(room);
  for (int64_t i = from; ok && i <= last; ++i) {
    const XrefEntry& entry = entries[i];
    made->objects[static_cast<size_t>(i - from)].written = false;
    if (entry.kind != XREF_IN_USE || entry.offset < 0) continue;
    Record found;
    std::memcpy(&found, records + static_cast<size_t>(i - first) * sizeof found, sizeof found);
    const int64_t p = entry.offset;
    made->objects[static_cast<size_t>(i - from)] = ChunkObject{sink.position, found.generation, true};
    if (objectIsEdited(set, i)) {
      // edits outside the object are the loop's error to answer
      if (!editsWithin(set, i, p, found.end - image_)) ok = false;
      else writeEditedBytes(set, i, image_, p, found.end - image_, &sink);
    } else {
      sink.writeSource(image_ + p, static_cast<size_t>(found.end - (image_ + p)));
    }
    sink.writeLineFeedAfterSource();
  }
  if (ok && sink.finish()) {
    output(static_cast<size_t>(first) >> ChunksAhead::SHIFT)->store(made, std::memory_order_release);
    return;
  }
  discardOutput(made);
}

void ObjectEndsAhead::discardOutput(ChunkOutput* made) { delete made; }

ChunkOutput* ObjectEndsAhead::takeSpare() const {
  for (std::atomic<ChunkOutput*>& spare : spares_) {
    if (!spare.load(std::memory_order_relaxed)) continue;
    if (ChunkOutput* made = spare.exchange(nullptr, std::memory_order_acquire)) return made;
  }
  return nullptr;
}

void ObjectEndsAhead::giveBack(ChunkOutput* made) {
  if (!made) return;
  for (std::atomic<ChunkOutput*>& spare : spares_) {
    ChunkOutput* none = nullptr;
    if (spare.compare_exchange_strong(none, made, std::memory_order_release)) return;
  }
  discardOutput(made);
}

const uint8_t* ObjectEndsAhead::plainEnd(int64_t i, uint32_t* generation) {
  const uint8_t* record = chunks_.record(i);
  if (!record) return nullptr;
  Record found;
  std::memcpy(&found, record, sizeof found);
  if (found.end && generation) *generation = found.generation;
  return found.end;
}

const ChunkOutput* ObjectEndsAhead::writtenAhead(int64_t i) {
  giveBack(taken_);
  taken_ = nullptr;
  if (i < 1 || i > highest_) return nullptr;
  const size_t c = static_cast<size_t>(i) >> ChunksAhead::SHIFT;
  if (c >= outputCount_ || (i != 1 && (static_cast<size_t>(i) & (ChunksAhead::CHUNK - 1)) != 0)) return nullptr;
  // the chunks the loop wrote itself
  for (; passed_ < c; ++passed_) giveBack(output(passed_)->exchange(nullptr, std::memory_order_acquire));
  taken_ = output(c)->exchange(nullptr, std::memory_order_acquire);
  if (taken_) passed_ = c + 1;
  return taken_;
}
