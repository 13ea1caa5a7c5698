// Where the source's objects end, found on other threads ahead of the object
// loop: in a file of many small objects, finding each one's end costs more
// than copying it.
#ifndef ORVANE_WRITE_OBJECT_ENDS_AHEAD_H
#define ORVANE_WRITE_OBJECT_ENDS_AHEAD_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/block.h"
#include "platform/platform.h"
#include "tool/pdfread/pdf_types.h"

class ObjectEndsAhead {
 public:
  ~ObjectEndsAhead() { stop(); }
  // Start the threads for a table of many objects; without them (a small
  // file, no memory, no threads) nothing is found ahead.
  void start(const SourceImage& image, const XrefTable& table, int64_t highest);
  // The end of object i (asked in ascending order), whose header stands at
  // its table offset, as findWrittenObjectEnd gives it with a memo that met
  // no unclosed string, when it was found ahead with nothing to correct and
  // before where the next object begins; nullptr when not known.
  const uint8_t* plainEnd(int64_t i);
  void stop();

 private:
  static constexpr int SHIFT = 10;
  static constexpr size_t CHUNK = size_t(1) << SHIFT;  // objects a job
  static constexpr int WINDOW = 32;                    // jobs found ahead and not yet passed
  static constexpr int MOST_WORKERS = 4;
  static void work(void* context);
  void findChunk(size_t chunk, const uint8_t** ends) const;
  void leaveChunk(size_t chunk);

  const uint8_t* image_ = nullptr;
  const uint8_t* end_ = nullptr;
  const XrefTable* table_ = nullptr;
  int64_t highest_ = 0;
  size_t chunks_ = 0;
  // per chunk: 0 not found yet, GONE passed by the loop, else its block of ends
  Block slots_;
  std::atomic<uintptr_t>* slot(size_t chunk) { return reinterpret_cast<std::atomic<uintptr_t>*>(slots_.data()) + chunk; }
  size_t current_ = 0;  // the loop's chunk
  std::atomic<size_t> nextChunk_{0};
  std::atomic<bool> cancelled_{false};
  platform::Semaphore room_;
  platform::Thread workers_[MOST_WORKERS];
  int workerCount_ = 0;
};

#endif
