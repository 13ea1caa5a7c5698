// Object streams that hold an object that changes (a turned page, the
// information dictionary) are written anew under their own number: the same
// members in the same order, the changed ones with their new bytes, so that
// the cross-reference keeps naming the stream and index it named before.
// Every other object stream is copied as it stands.
#ifndef ORVANE_WRITE_OBJECT_STREAM_OUTPUT_H
#define ORVANE_WRITE_OBJECT_STREAM_OUTPUT_H

#include <atomic>
#include <cstdint>

#include "platform/block.h"
#include "platform/platform.h"
#include "tool/workset/working_set.h"

enum ObjectStreamMark : uint8_t {
  OBJSTM_REWRITTEN = 1,     // an object stream written anew
  OBJSTM_CHANGES_INSIDE = 2 // a changed object that keeps its place in its stream
};

// By object number 0..N: the ObjectStreamMark bits.
struct ObjectStreamPlan {
  Array<uint8_t> marks;
};

// Decide which changed compressed objects stay in their streams: those whose
// stream is a plain object of the file, decodes, holds its members in
// ascending order and holds the object where the cross-reference says. The
// others leave their stream as objects of their own. False without memory.
bool planObjectStreams(const WorkingSet& set, ObjectStreamPlan* plan);

inline bool isRewrittenStream(const ObjectStreamPlan& plan, int64_t number) {
  return static_cast<size_t>(number) < plan.marks.count() && (plan.marks[number] & OBJSTM_REWRITTEN);
}

inline bool changesInsideStream(const ObjectStreamPlan& plan, int64_t number) {
  return static_cast<size_t>(number) < plan.marks.count() && (plan.marks[number] & OBJSTM_CHANGES_INSIDE);
}

// The whole object "s g obj ... endobj\n" for a stream that isRewrittenStream
// marks: Flate data, a direct /Length, /Extends kept. False without memory.
bool rewrittenObjectStream(const WorkingSet& set, const ObjectStreamPlan& plan, int64_t streamNumber,
                           ByteBuffer* out);

// The streams to be written anew, made ahead of the writer by threads of
// their own, in ascending order, as far ahead as AHEAD_BYTES of them allow:
// compressing them is most of the work of such an output, and the objects
// before them in the file give the threads the time to finish it.
class StreamPreparer {
 public:
  // Made and not yet written, beyond which the threads wait for the writer.
  static constexpr size_t AHEAD_BYTES = 16u << 20;
  ~StreamPreparer() { stop(); }
  // Start the threads; without them each stream is made when asked for.
  // False without memory.
  bool start(const WorkingSet& set, const ObjectStreamPlan& plan);
  // The bytes of rewritten stream number (asked in ascending order), valid
  // until done is called; nullptr when they could not be made.
  const ByteBuffer* take(int64_t number);
  // The bytes taken last have been written.
  void done();
  void stop();

 private:
  struct Slot {
    ByteBuffer bytes;
    std::atomic<int> state{0};  // 0 being made, 1 made, 2 failed
  };
  static void work(void* context);
  void waitFor(size_t job);

  const WorkingSet* set_ = nullptr;
  const ObjectStreamPlan* plan_ = nullptr;
  Array<int64_t> numbers_;  // the streams, ascending
  size_t count_ = 0;
  Block slotBlock_;         // a Slot for each stream made by the threads
  Slot* slots_ = nullptr;
  std::atomic<size_t> nextJob_{0};
  std::atomic<size_t> consumed_{0};  // jobs the writer is done with
  std::atomic<size_t> aheadBytes_{0};  // of the jobs made and not yet done
  bool taken_ = false;      // the writer holds job consumed_
  ByteBuffer alone_;        // a stream made on the spot
  platform::Semaphore drained_;   // the writer let a job go
  platform::Semaphore finished_;  // a job made
  std::atomic<bool> cancelled_{false};
  static constexpr int MOST_WORKERS = 8;
  platform::Thread workers_[MOST_WORKERS];
  int workerCount_ = 0;
  bool semaphores_ = false;
};

#endif
