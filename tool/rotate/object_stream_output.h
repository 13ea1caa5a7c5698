// Object streams that hold an object that changes (a turned page, the
// information dictionary) are written anew under their own number: the same
// members in the same order, the changed ones with their new bytes, so that
// the cross-reference keeps naming the stream and index it named before.
// Every other object stream is copied as it stands.
#ifndef ORVANE_ROTATE_OBJECT_STREAM_OUTPUT_H
#define ORVANE_ROTATE_OBJECT_STREAM_OUTPUT_H

#include <cstdint>

#include "platform/block.h"
#include "tool/rotate/working_set.h"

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

// The streams to be written anew, made ahead of the writing a group at a
// time, the streams of a group at once on several threads: compressing
// them is most of the work of the output.
struct PreparedStreams {
  static constexpr size_t GROUP = 64;
  int64_t numbers[GROUP];
  ByteBuffer bytes[GROUP];
  bool made[GROUP];
  size_t count = 0;
  size_t next = 0;          // the group's next stream to be written
  int64_t searchFrom = 1;   // where the next group's first stream is looked for
};

// The bytes of rewritten stream number (the writer asks in ascending order),
// or nullptr when they could not be made (no memory).
const ByteBuffer* preparedStream(const WorkingSet& set, const ObjectStreamPlan& plan, PreparedStreams* prepared,
                                 int64_t number);

#endif
