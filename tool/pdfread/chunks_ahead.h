// Records of a source's objects, made by number on other threads ahead of a
// loop that asks for them in ascending order: in a file of many small
// objects, reading each one costs more than what the loop does with it.
#ifndef ORVANE_PDFREAD_CHUNKS_AHEAD_H
#define ORVANE_PDFREAD_CHUNKS_AHEAD_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/block.h"
#include "platform/platform.h"

class ChunksAhead {
 public:
  static constexpr int SHIFT = 10;
  static constexpr size_t CHUNK = size_t(1) << SHIFT;  // objects a job
  // Fill the records of objects first .. first + CHUNK - 1 (some beyond the table).
  using MakeChunk = void (*)(const void* context, int64_t first, uint8_t* records);

  ~ChunksAhead() { stop(); }
  // Start up to `workers` threads for objects 1..highest, records of
  // recordSize bytes each; without threads or memory none is made. While
  // *makePassed holds, a chunk the loop passed is still made (for what make
  // keeps of it elsewhere) and its records go.
  void start(int64_t highest, size_t recordSize, MakeChunk make, const void* context, int workers,
             const std::atomic<bool>* makePassed = nullptr);
  bool running() const { return workerCount_ > 0; }
  // The record of object i, once made; nullptr before, and for a chunk the
  // loop has passed (asking for an object of a later chunk passes the earlier ones).
  const uint8_t* record(int64_t i);
  void stop();

 private:
  static constexpr int WINDOW = 32;  // chunks made and not yet passed
  static constexpr int MOST_WORKERS = 4;
  static void work(void* context);
  void leaveChunk(size_t chunk);
  std::atomic<uintptr_t>* slot(size_t chunk) { return reinterpret_cast<std::atomic<uintptr_t>*>(slots_.data()) + chunk; }

  int64_t highest_ = 0;
  size_t recordSize_ = 0;
  MakeChunk make_ = nullptr;
  const void* context_ = nullptr;
  const std::atomic<bool>* makePassed_ = nullptr;
  size_t chunks_ = 0;
  // per chunk: 0 not made yet, GONE passed by the loop, else its block of records
  Block slots_;
  size_t current_ = 0;  // the loop's chunk
  std::atomic<size_t> nextChunk_{0};
  std::atomic<bool> cancelled_{false};
  platform::Semaphore room_;
  platform::Thread workers_[MOST_WORKERS];
  int workerCount_ = 0;
};

// The threads a dense source's records are made on: none for a small one.
int chunksAheadWorkers(int64_t highest, int64_t sourceLength);

#endif
