#include "tool/write/object_ends_ahead.h"

#include <cstring>

#include "tool/pdfread/object_end.h"

void ObjectEndsAhead::start(const SourceImage& image, const XrefTable& table, int64_t highest) {
  if (highest < 1 || static_cast<size_t>(highest) >= table.entries.count()) return;
  image_ = image.begin();
  end_ = image.end();
  table_ = &table;
  highest_ = highest;
  chunks_.start(highest, sizeof(const uint8_t*), findChunk, this, chunksAheadWorkers(highest, image.length()));
}

void ObjectEndsAhead::findChunk(const void* context, int64_t first, uint8_t* records) {
  const ObjectEndsAhead* self = static_cast<const ObjectEndsAhead*>(context);
  const uint8_t* image = self->image_;
  const uint8_t* end = self->end_;
  const XrefEntry* entries = self->table_->entries.data();
  ScanMemo memo;
  for (size_t k = 0; k < ChunksAhead::CHUNK; ++k) {
    const uint8_t* found = nullptr;
    const int64_t i = first + static_cast<int64_t>(k);
    const XrefEntry* entry = i >= 1 && i <= self->highest_ ? &entries[i] : nullptr;
    const int64_t p = entry ? entry->offset : -1;
    // after a string that runs to the end the loop's own memo reads the rest otherwise
    if (entry && !memo.unclosedString && entry->kind == XREF_IN_USE && p >= 0 && objectHeaderAt(image, end, p, i)) {
      // as the loop bounds the search: by where the table says the next object begins
      const XrefEntry* next = i < self->highest_ ? &entries[i + 1] : nullptr;
      const bool nextBegins = next && next->kind == XREF_IN_USE && next->offset > p;
      const uint8_t* bound = nextBegins && next->offset < end - image ? image + next->offset : nullptr;
      LengthCorrection correction;
      const uint8_t* objectEnd = findWrittenObjectEnd(image + p, end, &correction, bound, &memo);
      const bool plain = objectEnd && !correction.valueStart && !correction.endstreamAt && !memo.unclosedString &&
                         !(nextBegins && image + next->offset < objectEnd);
      if (plain) found = objectEnd;
    }
    std::memcpy(records + k * sizeof found, &found, sizeof found);
  }
}

const uint8_t* ObjectEndsAhead::plainEnd(int64_t i) {
  const uint8_t* record = chunks_.record(i);
  if (!record) return nullptr;
  const uint8_t* found;
  std::memcpy(&found, record, sizeof found);
  return found;
}
