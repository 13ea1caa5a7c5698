// Where the source's objects end, found on other threads ahead of the object
// loop: in a file of many small objects, finding each one's end costs more
// than copying it.
#ifndef ORVANE_WRITE_OBJECT_ENDS_AHEAD_H
#define ORVANE_WRITE_OBJECT_ENDS_AHEAD_H

#include <cstdint>

#include "tool/pdfread/chunks_ahead.h"
#include "tool/pdfread/pdf_types.h"

class ObjectEndsAhead {
 public:
  // Start the threads for a table of many objects; without them (a small
  // file, no memory, no threads) nothing is found ahead.
  void start(const SourceImage& image, const XrefTable& table, int64_t highest);
  // The end of object i (asked in ascending order), whose header stands at
  // its table offset, as findWrittenObjectEnd gives it with a memo that met
  // no unclosed string, when it was found ahead with nothing to correct and
  // before where the next object begins; nullptr when not known.
  const uint8_t* plainEnd(int64_t i);

 private:
  static void findChunk(const void* context, int64_t first, uint8_t* records);

  const uint8_t* image_ = nullptr;
  const uint8_t* end_ = nullptr;
  const XrefTable* table_ = nullptr;
  int64_t highest_ = 0;
  ChunksAhead chunks_;  // last: its threads end before the rest goes
};

#endif
