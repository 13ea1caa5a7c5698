#include "tool/write/object_stream_output.h"

#include <cstdio>
#include <new>

#include "platform/platform.h"
#include "tool/pdfread/flate_decode.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/workset/object_access.h"
#include "tool/workset/object_edits.h"
#include "tool/write/edited_bytes.h"
#include "tool/write/info_dictionary.h"
#include "tool/write/output_stream.h"

namespace {

// A rewritten object stream holds small dictionaries that the fastest level
// packs nearly as well as the default, in a fraction of the time.
constexpr int OBJECT_STREAM_LEVEL = DEFLATE_FAST_LEVEL;

// Bits of the plan known only while it is made.
constexpr uint8_t MEMBERS_ASCEND = 4;
constexpr uint8_t MEMBERS_OUT_OF_ORDER = 8;

// A tree object is edited when it is a turned page or a node whose /Kids names copies.
enum Change { UNCHANGED, EDITED_TREE_OBJECT, NEW_INFO };

Change changeOf(const WorkingSet& set, int64_t i) {
  if (objectIsEdited(set, i)) return EDITED_TREE_OBJECT;
  if (pageWasRead(set, i)) return UNCHANGED;
  return i == set.info.rewritten ? NEW_INFO : UNCHANGED;
}

// The decoded record of object stream s, or nullptr when it did not decode.
const ObjectStreamRecord* recordOf(const XrefTable& table, int64_t s) {
  const ObjectStreamCache& cache = table.objectStreams;
  if (s < 0 || size_t(s) >= cache.recordOfStream.count()) return nullptr;
  int32_t slot = cache.recordOfStream[size_t(s)];
  if (slot <= 0) return nullptr;
  const ObjectStreamRecord& record = cache.records[size_t(slot - 1)];
  return record.status == 0 && record.data ? &record : nullptr;
}

// The member of the record that holds number, chosen as the lookup chooses
// it (the index first, else the stream's own pairs); -1 for none.
int64_t memberSlot(const ObjectStreamCache& cache, const ObjectStreamRecord& record, int64_t number, uint64_t index) {
  if (index < record.memberCount && cache.members[record.firstMember + index].objectNumber == number)
    return int64_t(index);
  if (size_t(number) >= cache.memberOfNumber.count()) return -1;
  size_t slot = cache.memberOfNumber[size_t(number)];
  if (slot > record.firstMember && slot <= record.firstMember + record.memberCount &&
      cache.members[slot - 1].objectNumber == number)
    return int64_t(slot - 1 - record.firstMember);
  return -1;
}

// Members laid end to end in the order of their pairs: otherwise their
// spans overlap and copying each whole could repeat the stream many times.
bool membersAscend(const ObjectStreamCache& cache, const ObjectStreamRecord& record) {
  for (size_t k = 1; k < record.memberCount; ++k) {
    if (cache.members[record.firstMember + k].start < cache.members[record.firstMember + k - 1].start) return false;
  }
  return true;
}

// Whether changed object i can keep its place inside its stream s.
bool staysInside(const WorkingSet& set, ObjectStreamPlan* plan, int64_t i, Change change) {
  const XrefTable& table = set.xref;
  const int64_t s = table.entries[size_t(i)].offset;
  if (s < 1 || s > set.highestObject || table.entries[size_t(s)].kind != XREF_IN_USE) return false;
  // a stream that is itself replaced or edited is no longer an object stream
  if (s == set.info.rewritten || pageWasRead(set, s)) return false;
  ObjectBody body;
  if (!findObjectBody(set, i, &body)) {
    lastStatus = 0;
    return false;
  }
  const ObjectStreamRecord* record = recordOf(table, s);
  if (!record) return false;
  uint8_t& streamMark = plan->marks[size_t(s)];
  if (!(streamMark & (MEMBERS_ASCEND | MEMBERS_OUT_OF_ORDER)))
    streamMark |= membersAscend(table.objectStreams, *record) ? MEMBERS_ASCEND : MEMBERS_OUT_OF_ORDER;
  if (streamMark & MEMBERS_OUT_OF_ORDER) return false;
  int64_t k = memberSlot(table.objectStreams, *record, i, table.entries[size_t(i)].generation);
  if (k < 0) return false;
  const ObjectStreamMember& member = table.objectStreams.members[record->firstMember + size_t(k)];
  if (body.end != record->data + member.end || body.begin < record->data + member.start) return false;
  return change != EDITED_TREE_OBJECT || editsWithin(set, i, int64_t(member.start), int64_t(member.end));
}

// The value of /Extends in the source's dictionary of stream s, as it stands
// (empty when there is none).
void extendsValue(const WorkingSet& set, int64_t s, const uint8_t** from, const uint8_t** to) {
  *from = *to = nullptr;
  const uint8_t* end = set.source.end();
  int64_t number, generation;
  const uint8_t* body =
      openIndirectObject(set.source.begin(), end, set.xref.entries[size_t(s)].offset, &number, &generation);
  if (!body || end - body < 2 || body[0] != '<' || body[1] != '<') return;
  const uint8_t* afterDict = skipValue(body, end);
  if (!afterDict) return;
  const uint8_t* value = dictionaryValue(body + 2, afterDict - 2, "/Extends");
  if (!value) return;
  int64_t target, targetGeneration;
  const uint8_t* p = skipValue(value, afterDict - 2);
  // a reference is three values
  if (p && readReferenceValue(value, afterDict - 2, &target, &targetGeneration)) {
    p = skipValue(p, afterDict - 2);
    if (p) p = skipValue(p, afterDict - 2);
  }
  if (!p) return;
  *from = value;
  *to = p;
}

// The bytes of member k of stream s in the new stream.
bool appendMember(const WorkingSet& set, const ObjectStreamPlan& plan, const ObjectStreamRecord& record, int64_t s,
                  size_t k, ByteBuffer* out) {
  const ObjectStreamCache& cache = set.xref.objectStreams;
  const ObjectStreamMember& member = cache.members[record.firstMember + k];
  const uint8_t* data = record.data;
  const int64_t number = member.objectNumber;
  Change change = UNCHANGED;
  if (changesInsideStream(plan, number) && set.xref.entries[size_t(number)].offset == s &&
      memberSlot(cache, record, number, set.xref.entries[size_t(number)].generation) == int64_t(k))
    change = changeOf(set, number);
  if (change == UNCHANGED) return out->append(data + member.start, member.end - member.start);
  if (change == NEW_INFO) return appendInfoDictionaryBody(set, number, out) && out->appendByte('\n');
  ByteBufferSink sink{out};
  writeEditedBytes(set, number, data, int64_t(member.start), int64_t(member.end), &sink);
  return sink.ok;
}

// The digits of value at p, without a terminator; the byte after them.
char* putDecimal(char* p, uint64_t value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

}  // namespace

bool planObjectStreams(const WorkingSet& set, ObjectStreamPlan* plan) {
  const int64_t highest = set.highestObject;
  if (!plan->marks.allocate(size_t(highest) + 1, 0)) return false;
  for (int64_t i = 1; i <= highest; ++i) {
    if (set.xref.entries[size_t(i)].kind != XREF_COMPRESSED) continue;
    Change change = changeOf(set, i);
    if (change == UNCHANGED || !staysInside(set, plan, i, change)) continue;
    plan->marks[size_t(i)] |= OBJSTM_CHANGES_INSIDE;
    plan->marks[size_t(set.xref.entries[size_t(i)].offset)] |= OBJSTM_REWRITTEN;
  }
  return true;
}

bool rewrittenObjectStream(const WorkingSet& set, const ObjectStreamPlan& plan, int64_t streamNumber,
                           ByteBuffer* out) {
  const ObjectStreamRecord* record = recordOf(set.xref, streamNumber);
  if (!record) return false;
  const ObjectStreamCache& cache = set.xref.objectStreams;
  ByteBuffer bodies;
  Array<size_t> offsets;
  if (!bodies.allocate(record->length + 4096) || !offsets.allocate(record->memberCount ? record->memberCount : 1))
    return false;
  for (size_t k = 0; k < record->memberCount; ++k) {
    offsets[k] = bodies.used();
    if (!appendMember(set, plan, *record, streamNumber, k, &bodies)) return false;
  }
  // the pairs "number offset", then the members
  ByteBuffer raw;
  if (!raw.allocate(record->memberCount * 16 + bodies.used() + 16)) return false;
  char pair[48];
  for (size_t k = 0; k < record->memberCount; ++k) {
    char* p = putDecimal(pair, uint64_t(cache.members[record->firstMember + k].objectNumber));
    *p++ = ' ';
    p = putDecimal(p, uint64_t(offsets[k]));
    *p++ = k + 1 < record->memberCount ? ' ' : '\n';
    if (!raw.append(pair, size_t(p - pair))) return false;
  }
  const size_t first = raw.used();
  if (!raw.append(bodies.data(), bodies.used())) return false;
  bodies.release();
  DecodedData packed;
  if (deflateWhole(raw.data(), raw.used(), &packed, OBJECT_STREAM_LEVEL) != 0) return false;
  raw.release();
  // an encrypted file's stream is compressed, then enciphered whole under its own number
  const uint32_t generation = set.xref.entries[size_t(streamNumber)].generation;
  ByteBuffer sealed;
  const bool encrypted = streamsEncrypted(set.security);
  if (encrypted && !encryptObjectData(set.security, true, streamNumber, generation, 0, packed.begin(), packed.length,
                                      &sealed))
    return false;
  const uint8_t* data = encrypted ? sealed.data() : packed.begin();
  const size_t dataLength = encrypted ? sealed.used() : packed.length;

  const uint8_t* extendsFrom;
  const uint8_t* extendsTo;
  extendsValue(set, streamNumber, &extendsFrom, &extendsTo);
  char text[160];
  int length = std::snprintf(text, sizeof text, "%lld %u obj\n<< /Type /ObjStm /N %llu /First %llu",
                             static_cast<long long>(streamNumber), generation,
                             static_cast<unsigned long long>(record->memberCount),
                             static_cast<unsigned long long>(first));
  if (!out->append(text, size_t(length))) return false;
  if (extendsFrom && (!out->appendText(" /Extends ") || !out->append(extendsFrom, size_t(extendsTo - extendsFrom))))
    return false;
  length = std::snprintf(text, sizeof text, " /Filter /FlateDecode /Length %llu >>\nstream\n",
                         static_cast<unsigned long long>(dataLength));
  return out->append(text, size_t(length)) && out->append(data, dataLength) &&
         out->appendText("\nendstream\nendobj\n");
}

bool StreamPreparer::start(const WorkingSet& set, const ObjectStreamPlan& plan) {
  set_ = &set;
  plan_ = &plan;
  const int64_t highest = set.highestObject;
  size_t count = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int64_t i = 1; i <= highest; ++i) {
      const XrefEntry& entry = set.xref.entries[size_t(i)];
      if (entry.kind != XREF_IN_USE || entry.offset < 0 || !isRewrittenStream(plan, i)) continue;
      if (pass == 1) numbers_[count] = i;
      ++count;
    }
    if (pass == 0 && (count == 0 || !numbers_.allocate(count))) return count == 0;
    if (pass == 0) count = 0;
  }
  count_ = count;
  // a small file's streams are made by the writer as it meets them
  int workers = set.source.length() < OutputStream::THREADED_FROM ? 0 : platform::processorCount() - 2;
  if (workers > MOST_WORKERS) workers = MOST_WORKERS;
  if (size_t(workers) > count_) workers = int(count_);
  if (workers <= 0 || count_ > SIZE_MAX / sizeof(Slot) || !slotBlock_.allocate(count_ * sizeof(Slot))) return true;
  slots_ = reinterpret_cast<Slot*>(slotBlock_.data());
  for (size_t k = 0; k < count_; ++k) new (&slots_[k]) Slot();
  if (!platform::createSemaphore(&drained_, 0)) return true;
  if (!platform::createSemaphore(&finished_, 0)) {
    platform::destroySemaphore(&drained_);
    return true;
  }
  semaphores_ = true;
  for (int t = 0; t < workers; ++t) {
    if (!platform::startThread(&workers_[t], work, this)) break;
    ++workerCount_;
  }
  return true;
}

void StreamPreparer::work(void* context) {
  StreamPreparer* self = static_cast<StreamPreparer*>(context);
  for (;;) {
    if (self->cancelled_.load()) return;
    size_t k = self->nextJob_.load();
    if (k >= self->count_) return;
    // the job the writer waits for is never held back: nothing before it is left to drain
    if (self->aheadBytes_.load() > AHEAD_BYTES && k > self->consumed_.load()) {
      platform::waitSemaphore(&self->drained_);
      continue;
    }
    if (!self->nextJob_.compare_exchange_weak(k, k + 1)) continue;
    Slot& slot = self->slots_[k];
    bool made = rewrittenObjectStream(*self->set_, *self->plan_, self->numbers_[k], &slot.bytes);
    // held until the writer comes: in a block of its size, not the one it grew in
    if (made && slot.bytes.capacity() - slot.bytes.used() > 512) (void)slot.bytes.block().shrinkTo(slot.bytes.used());
    if (made) self->aheadBytes_.fetch_add(slot.bytes.capacity());
    slot.state.store(made ? 1 : 2, std::memory_order_release);
    platform::postSemaphore(&self->finished_);
  }
}

void StreamPreparer::waitFor(size_t job) {
  Slot& slot = slots_[job];
  while (slot.state.load(std::memory_order_acquire) == 0) platform::waitSemaphore(&finished_);
}

const ByteBuffer* StreamPreparer::take(int64_t number) {
  if (taken_) done();
  size_t consumed = consumed_.load();
  // streams the writer passed over (their headers did not hold) are let go
  while (consumed < count_ && numbers_[consumed] < number) {
    taken_ = true;
    if (workerCount_) waitFor(consumed);
    done();
    consumed = consumed_.load();
  }
  if (consumed < count_ && numbers_[consumed] == number && workerCount_) {
    waitFor(consumed);
    taken_ = true;
    Slot& slot = slots_[consumed];
    return slot.state.load() == 1 ? &slot.bytes : nullptr;
  }
  if (consumed < count_ && numbers_[consumed] == number) consumed_.store(consumed + 1);
  alone_.clear();
  return rewrittenObjectStream(*set_, *plan_, number, &alone_) ? &alone_ : nullptr;
}

void StreamPreparer::done() {
  if (!taken_) return;
  taken_ = false;
  const size_t consumed = consumed_.load();
  if (slots_) {
    Slot& slot = slots_[consumed];
    if (slot.state.load() == 1) aheadBytes_.fetch_sub(slot.bytes.capacity());
    slot.bytes.release();
  }
  consumed_.store(consumed + 1);
  if (semaphores_) platform::postSemaphore(&drained_);
}

void StreamPreparer::stop() {
  if (workerCount_) {
    cancelled_.store(true);
    for (int t = 0; t < workerCount_; ++t) platform::postSemaphore(&drained_);
    for (int t = 0; t < workerCount_; ++t) platform::joinThread(&workers_[t]);
    workerCount_ = 0;
  }
  if (semaphores_) {
    platform::destroySemaphore(&drained_);
    platform::destroySemaphore(&finished_);
    semaphores_ = false;
  }
  for (size_t k = 0; slots_ && k < count_; ++k) slots_[k].~Slot();
  slots_ = nullptr;
  slotBlock_.release();
}
