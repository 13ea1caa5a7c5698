// Where the source's objects end, found on other threads ahead of the object
// loop: in a file of many small objects, finding each one's end costs more
// than copying it. Runs of objects that are copied as they stand, or with a
// page's new rotation, are also written ahead, and the loop hands them on.
#ifndef ORVANE_WRITE_OBJECT_ENDS_AHEAD_H
#define ORVANE_WRITE_OBJECT_ENDS_AHEAD_H

#include <atomic>
#include <cstdint>

#include "platform/block.h"
#include "tool/pdfread/chunks_ahead.h"
#include "tool/pdfread/pdf_types.h"
#include "tool/workset/working_set.h"
#include "tool/write/chunk_output.h"

// One object of a run written ahead.
struct ChunkObject {
  int64_t start;        // where it begins, counted from the run's first byte
  uint32_t generation;  // as its header says
  bool written;         // false: the table lists no object there, nothing is written
};

// The objects first..last as the output has them.
struct ChunkOutput {
  int64_t first = 0;
  int64_t last = 0;
  Array<ChunkObject> objects;  // by number - first
  ByteBuffer own;
  ByteBuffer pieces;  // ChunkPiece records, in order
};

class ObjectEndsAhead {
 public:
  ~ObjectEndsAhead();
  // Start the threads for a table of many objects; without them (a small
  // file, no memory, no threads) nothing is found ahead. With writes, the
  // set whose objects the loop writes (its edits stay as they are meanwhile),
  // whole chunks are written ahead too.
  void start(const SourceImage& image, const XrefTable& table, int64_t highest, const WorkingSet* writes = nullptr);
  // The end of object i (asked in ascending order), whose header stands at
  // its table offset, as findWrittenObjectEnd gives it with a memo that met
  // no unclosed string, when it was found ahead with nothing to correct and
  // before where the next object begins; nullptr when not known. With an
  // end, *generation (when given) is the one the header says.
  const uint8_t* plainEnd(int64_t i, uint32_t* generation = nullptr);
  // When i begins its chunk (or is 1) and every object of the chunk was
  // written ahead, in the way the loop would write it with a memo that met
  // no unclosed string: that output, kept until the next call; else nullptr.
  const ChunkOutput* writtenAhead(int64_t i);

 private:
  struct Record {
    const uint8_t* end;
    uint32_t generation;
  };
  static void findChunk(const void* context, int64_t first, uint8_t* records);
  void writeChunk(int64_t first, const uint8_t* records) const;
  std::atomic<ChunkOutput*>* output(size_t chunk) const { return outputSlots_ + chunk; }
  static void discardOutput(ChunkOutput* made);
  // Outputs the loop is done with, kept for the threads to fill again: a
  // fresh block for each chunk would come by page faults every time.
  ChunkOutput* takeSpare() const;
  void giveBack(ChunkOutput* made);
  static constexpr int SPARES = 16;
  mutable std::atomic<ChunkOutput*> spares_[SPARES] = {};

  const uint8_t* image_ = nullptr;
  const uint8_t* end_ = nullptr;
  const XrefTable* table_ = nullptr;
  const WorkingSet* writes_ = nullptr;
  int64_t highest_ = 0;
  // a chunk met a string that runs to the image's end: the searches of the
  // chunks after it would each run there again, so the loop's own memo reads the rest
  mutable std::atomic<bool> stringToEnd_{false};
  // per chunk, the output written ahead; the loop takes it, or frees it once passed
  Block outputs_;
  std::atomic<ChunkOutput*>* outputSlots_ = nullptr;
  size_t outputCount_ = 0;
  size_t passed_ = 0;
  ChunkOutput* taken_ = nullptr;
  ChunksAhead chunks_;  // last: its threads end before the rest goes
};

#endif
