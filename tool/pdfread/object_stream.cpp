#include "tool/pdfread/object_stream.h"

#include <atomic>
#include <new>

#include "platform/platform.h"
#include "tool/crypt/security_handler.h"
#include "tool/pdfread/flate_decode.h"
#include "tool/pdfread/offset_repair.h"
#include "tool/pdfread/pdf_types.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/pdfread/xref_stream.h"

namespace {
void finishAhead(ObjectStreamCache* cache);
}

void ObjectStreamCache::release() {
  finishAhead(this);
  for (size_t i = 0; i < recordCount; ++i) {
    if (records[i].data) platform::releaseBlock(records[i].data);
  }
  for (size_t i = 0; i < aheadCount; ++i) {
    if (ahead[i].data) platform::releaseBlock(ahead[i].data);
    if (ahead[i].pairs) platform::releaseBlock(ahead[i].pairs);
  }
  ahead.release();
  aheadOfStream.release();
  aheadCount = 0;
  damagedStreams = 0;
  recordOfStream.release();
  records.release();
  members.release();
  memberOfNumber.release();
  recordCount = 0;
  memberCount = 0;
  decodedBytes = 0;
}

void ObjectStreamCache::take(ObjectStreamCache& other) {
  // the threads write into the other's slots: they end before the slots move
  finishAhead(&other);
  recordOfStream = static_cast<Array<int32_t>&&>(other.recordOfStream);
  records = static_cast<Array<ObjectStreamRecord>&&>(other.records);
  members = static_cast<Array<ObjectStreamMember>&&>(other.members);
  memberOfNumber = static_cast<Array<uint32_t>&&>(other.memberOfNumber);
  recordCount = other.recordCount;
  memberCount = other.memberCount;
  decodedBytes = other.decodedBytes;
  ahead = static_cast<Array<DecodedAhead>&&>(other.ahead);
  aheadOfStream = static_cast<Array<uint32_t>&&>(other.aheadOfStream);
  aheadCount = other.aheadCount;
  damagedStreams = other.damagedStreams;
  security = other.security;
  other.aheadCount = 0;
  other.recordCount = 0;
  other.memberCount = 0;
  other.decodedBytes = 0;
  other.damagedStreams = 0;
}

namespace {

// The body of the object whose entry is in use at offset, with the header of
// number there or, for an entry a few bytes off, near it; nullptr when neither.
const uint8_t* openListedObject(const uint8_t* imageBegin, const uint8_t* imageEnd, int64_t offset, int64_t number) {
  int64_t headerNumber = -1, headerGeneration = -1;
  const uint8_t* body = openIndirectObject(imageBegin, imageEnd, offset, &headerNumber, &headerGeneration);
  if (body && headerNumber == number) return body;
  int64_t near = findHeaderNear(imageBegin, imageEnd, offset, number);
  return near < 0 ? nullptr : openIndirectObject(imageBegin, imageEnd, near, &headerNumber, &headerGeneration);
}

// Room for one more element, doubling the table.
template <typename T>
bool roomForOne(Array<T>* table, size_t used) {
  if (used < table->count()) return true;
  if (table->empty()) return table->allocate(16);
  return table->grow(table->count());
}

bool roomForStream(ObjectStreamCache* cache, int64_t streamNumber) {
  size_t needed = size_t(streamNumber) + 1;
  size_t have = cache->recordOfStream.count();
  if (needed <= have) return true;
  if (cache->recordOfStream.empty()) return cache->recordOfStream.allocate(needed < 64 ? 64 : needed, 0);
  size_t extra = needed - have < have ? have : needed - have;
  return cache->recordOfStream.grow(extra, 0);
}

// Keep a record (also of a failure) and map the stream number to it.
int32_t keepRecord(ObjectStreamCache* cache, int64_t streamNumber, const ObjectStreamRecord& record) {
  if (!roomForOne(&cache->records, cache->recordCount)) return DIAG_OBJSTM_NO_MEMORY;
  cache->records[cache->recordCount] = record;
  cache->recordOfStream[size_t(streamNumber)] = int32_t(++cache->recordCount);
  return 0;
}

// One header pair "number offset" at *p (moved past it), as a member of a
// stream whose decoded data is length bytes; it runs to the data's end for now.
int32_t parsePair(const uint8_t** p, const uint8_t* headerEnd, size_t length, int64_t first, ObjectStreamMember* out) {
  int64_t number, offset;
  const uint8_t* value = nextSignificant(*p, headerEnd);
  const uint8_t* after = skipValue(value, headerEnd);
  if (!after || !readIntegerValue(value, headerEnd, &number)) return DIAG_OBJSTM_OFFSETS;
  value = nextSignificant(after, headerEnd);
  after = skipValue(value, headerEnd);
  if (!after || !readIntegerValue(value, headerEnd, &offset)) return DIAG_OBJSTM_OFFSETS;
  *p = after;
  if (number < 1 || number > MAX_OBJECT_NUMBER) return DIAG_OBJSTM_OFFSETS;
  // a member placed beyond the data is an empty one: the sound members stay readable
  if (offset < 0 || offset > int64_t(length) - first) offset = int64_t(length) - first;
  *out = {number, size_t(first + offset), length};
  return 0;
}

int32_t parsePairs(const uint8_t* data, size_t length, int64_t count, int64_t first, ObjectStreamMember* out) {
  const uint8_t* p = data;
  for (int64_t k = 0; k < count; ++k) {
    int32_t status = parsePair(&p, data + first, length, first, &out[k]);
    if (status != 0) return status;
  }
  return 0;
}

// The header pairs turned into members of the cache: parsed already (when
// the stream was decoded ahead) or read here.
int32_t readMembers(ObjectStreamCache* cache, const uint8_t* data, size_t length, int64_t count, int64_t first,
                    const ObjectStreamMember* parsed, size_t* firstMember) {
  size_t start = cache->memberCount;
  const uint8_t* p = data;
  for (int64_t k = 0; !parsed && k < count; ++k) {
    ObjectStreamMember member;
    int32_t status = parsePair(&p, data + first, length, first, &member);
    if (status != 0) return status;
    if (!roomForOne(&cache->members, cache->memberCount)) return DIAG_OBJSTM_NO_MEMORY;
    cache->members[cache->memberCount++] = member;
  }
  for (int64_t k = 0; parsed && k < count; ++k) {
    if (!roomForOne(&cache->members, cache->memberCount)) return DIAG_OBJSTM_NO_MEMORY;
    cache->members[cache->memberCount++] = parsed[k];
  }
  // each object runs to the next one's start (the offsets ascend in a sound stream)
  // (an empty member at the data's end, placed beyond it, ends none)
  size_t nextStart = SIZE_MAX;
  for (size_t i = cache->memberCount; i-- > start;) {
    ObjectStreamMember& member = cache->members[i];
    if (member.start >= length) continue;
    if (nextStart != SIZE_MAX && nextStart >= member.start) member.end = nextStart;
    nextStart = member.start;
  }
  // numbers to members, for entries whose index names another object
  for (size_t i = start; i < cache->memberCount; ++i) {
    size_t number = size_t(cache->members[i].objectNumber);
    size_t have = cache->memberOfNumber.count();
    if (number >= have) {
      size_t extra = number + 1 - have < have ? have : number + 1 - have;
      if (extra < 1024) extra = 1024;
      bool grown = cache->memberOfNumber.empty() ? cache->memberOfNumber.allocate(extra, 0)
                                                 : cache->memberOfNumber.grow(extra, 0);
      if (!grown) return DIAG_OBJSTM_NO_MEMORY;
    }
    cache->memberOfNumber[number] = uint32_t(i + 1);
  }
  *firstMember = start;
  return 0;
}

// Streams are decoded ahead only this far, and all of them only up to the
// budget; beyond either they are left to their lookups.
constexpr size_t AHEAD_STREAM_LIMIT = 4u << 20;
constexpr size_t AHEAD_BUDGET = 64u << 20;

// Slot k of the streams decoded ahead, once it is decoded.
void awaitAhead(ObjectStreamCache* cache, size_t k);

// The data decoded ahead for this stream object, when it was decoded from
// the same body with the same /Length and limit as this lookup would use.
bool takeDecodedAhead(ObjectStreamCache* cache, int64_t streamNumber, const uint8_t* body, int64_t declaredLength,
                      size_t limit, DecodedData* out, DecodedAhead** taken) {
  if (size_t(streamNumber) >= cache->aheadOfStream.count()) return false;
  uint32_t slot = cache->aheadOfStream[size_t(streamNumber)];
  if (slot == 0) return false;
  awaitAhead(cache, slot - 1);
  DecodedAhead& found = cache->ahead[slot - 1];
  // what came out within the smaller bound of the decoding ahead comes out the same within any larger one
  if (found.status != 0 || !found.data || found.body != body || found.declaredLength != declaredLength ||
      limit < AHEAD_STREAM_LIMIT)
    return false;
  out->block.adopt(found.data, found.length);
  out->length = found.length;
  found.data = nullptr;
  *taken = &found;
  return true;
}

// decodeStreamData of object stream number, generation, its data deciphered
// first when the file's streams are encrypted (without the key it fails).
int32_t decodeObjectStreamData(const ObjectStreamCache& cache, int64_t number, uint32_t generation,
                               const StreamObject& stream, size_t limit, DecodedData* out) {
  if (!cache.security || !streamsEncrypted(*cache.security)) return decodeStreamData(stream, limit, out);
  if (!cache.security->haveKey) return DIAG_STREAM_FILTER;
  ByteBuffer plain;
  if (!decryptObjectData(*cache.security, true, number, generation, stream.data, size_t(stream.dataEnd - stream.data),
                         &plain))
    return DIAG_FLATE_NO_MEMORY;
  StreamObject deciphered = stream;
  deciphered.data = plain.data();
  deciphered.dataEnd = plain.data() + plain.used();
  return decodeStreamData(deciphered, limit, out);
}

int32_t decodeRecord(ObjectStreamCache* cache, int64_t streamNumber, uint32_t generation, const uint8_t* body,
                     int64_t declaredLength, const StreamObject& stream, ObjectStreamRecord* record) {
  const uint8_t* from = stream.dictFrom;
  const uint8_t* to = stream.dictTo;
  // what the table names an object stream is read as one whatever its /Type
  // says, as readers do, unless it is a cross-reference stream
  if (valueIsName(dictionaryValue(from, to, "/Type"), to, "/XRef")) return DIAG_OBJSTM_TYPE;
  int64_t count = -1, first = -1;
  if (!readIntegerValue(dictionaryValue(from, to, "/N"), to, &count) ||
      !readIntegerValue(dictionaryValue(from, to, "/First"), to, &first) || count < 0 || first < 0 ||
      count > MAX_OBJECT_NUMBER)
    return DIAG_OBJSTM_COUNTS;
  size_t budget = MAX_DECODED_OBJECT_STREAMS - cache->decodedBytes;
  DecodedData data;
  const size_t limit = budget < MAX_INFLATED_STREAM ? budget : MAX_INFLATED_STREAM;
  DecodedAhead* ahead = nullptr;
  int32_t status = takeDecodedAhead(cache, streamNumber, body, declaredLength, limit, &data, &ahead)
                       ? 0
                       : decodeObjectStreamData(*cache, streamNumber, generation, stream, limit, &data);
  if (status == DIAG_FLATE_TOO_LARGE) return DIAG_OBJSTM_TOO_LARGE;
  if (status == DIAG_FLATE_NO_MEMORY) return DIAG_OBJSTM_NO_MEMORY;
  // Flate data damaged on the way: what inflated before the damage is kept,
  // and the members that lie in it read, as readers take them
  if (status == DIAG_FLATE_CORRUPT) {
    cache->damagedStreams++;
    if (data.length > 0 && data.length <= data.block.size()) status = 0;
  }
  if (status != 0) return DIAG_OBJSTM_DECODE;
  // each pair takes at least four bytes ("1 0 ")
  if (first > int64_t(data.length) || count > first / 4 + 1) return DIAG_OBJSTM_COUNTS;
  // pairs read ahead from the same /N and /First
  const ObjectStreamMember* parsed =
      ahead && ahead->pairs && ahead->pairCount == count && ahead->first == first ? ahead->pairs : nullptr;
  status = readMembers(cache, data.begin(), data.length, count, first, parsed, &record->firstMember);
  if (ahead && ahead->pairs) {
    platform::releaseBlock(ahead->pairs);
    ahead->pairs = nullptr;
  }
  if (status != 0) return status;
  record->memberCount = size_t(count);
  record->length = data.length;
  cache->decodedBytes += data.length;
  // the cache owns the bytes from here on
  record->data = data.block.detach();
  return 0;
}

// Decode once and remember the outcome; the record's index, or a code.
int32_t decodeOnce(ObjectStreamCache* cache, int64_t streamNumber, uint32_t generation, const uint8_t* body,
                   const uint8_t* end, int64_t declaredLength, size_t* recordIndex) {
  if (!roomForStream(cache, streamNumber)) return DIAG_OBJSTM_NO_MEMORY;
  int32_t known = cache->recordOfStream[size_t(streamNumber)];
  if (known > 0) {
    *recordIndex = size_t(known - 1);
    return cache->records[*recordIndex].status;
  }
  ObjectStreamRecord record = {nullptr, 0, 0, 0, 0};
  StreamObject stream;
  if (!body || openStreamObject(body, end, declaredLength, &stream) != 0) {
    record.status = body ? DIAG_OBJSTM_STREAM : DIAG_OBJSTM_HEADER;
  } else {
    size_t membersBefore = cache->memberCount;
    record.status = decodeRecord(cache, streamNumber, generation, body, declaredLength, stream, &record);
    if (record.status != 0) {
      cache->memberCount = membersBefore;
      if (record.data) platform::releaseBlock(record.data);
      record = {nullptr, 0, 0, 0, record.status};
    }
  }
  if (record.status == DIAG_OBJSTM_NO_MEMORY) return record.status;  // not kept: a later try may succeed
  int32_t kept = keepRecord(cache, streamNumber, record);
  if (kept != 0) {
    if (record.data) platform::releaseBlock(record.data);
    return kept;
  }
  *recordIndex = cache->recordCount - 1;
  return record.status;
}

// /Length of an object stream, followed only to a plain object of the file.
int64_t plainLength(const uint8_t* imageBegin, const uint8_t* imageEnd, const XrefTable& table, const uint8_t* body) {
  StreamObject probe;
  const uint8_t* p = nextSignificant(body, imageEnd);
  if (imageEnd - p < 2 || p[0] != '<' || p[1] != '<') return -1;
  const uint8_t* afterDict = skipValue(p, imageEnd);
  if (!afterDict) return -1;
  probe.dictFrom = p + 2;
  probe.dictTo = afterDict - 2;
  const uint8_t* value = dictionaryValue(probe.dictFrom, probe.dictTo, "/Length");
  int64_t number, generation, length = -1;
  if (!readReferenceValue(value, probe.dictTo, &number, &generation)) return directStreamLength(probe);
  if (number < 0 || number > table.highest || size_t(number) >= table.entries.count()) return -1;
  const XrefEntry& entry = table.entries[size_t(number)];
  if (entry.kind != XREF_IN_USE) return -1;
  const uint8_t* lengthBody = openListedObject(imageBegin, imageEnd, entry.offset, number);
  if (!lengthBody) return -1;
  const uint8_t* after = skipValue(lengthBody, imageEnd);
  if (!after || !readIntegerValue(lengthBody, after, &length) || length < 0) return -1;
  return length;
}

}  // namespace

int32_t locateCompressedObject(const uint8_t* imageBegin, const uint8_t* imageEnd, const XrefTable& table,
                               int64_t objectNumber, const uint8_t** body, const uint8_t** bodyEnd) {
  if (objectNumber < 0 || size_t(objectNumber) >= table.entries.count()) return DIAG_OBJSTM_NOT_COMPRESSED;
  const XrefEntry& entry = table.entries[size_t(objectNumber)];
  if (entry.kind != XREF_COMPRESSED) return DIAG_OBJSTM_NOT_COMPRESSED;
  int64_t streamNumber = entry.offset;
  if (streamNumber < 1 || size_t(streamNumber) >= table.entries.count() ||
      table.entries[size_t(streamNumber)].kind != XREF_IN_USE)
    return DIAG_OBJSTM_NESTED;
  ObjectStreamCache* cache = &table.objectStreams;
  size_t recordIndex = 0;
  int32_t status;
  if (size_t(streamNumber) < cache->recordOfStream.count() && cache->recordOfStream[size_t(streamNumber)] > 0) {
    recordIndex = size_t(cache->recordOfStream[size_t(streamNumber)] - 1);
    status = cache->records[recordIndex].status;
  } else {
    const uint8_t* streamBody =
        openListedObject(imageBegin, imageEnd, table.entries[size_t(streamNumber)].offset, streamNumber);
    int64_t length = streamBody ? plainLength(imageBegin, imageEnd, table, streamBody) : -1;
    status = decodeOnce(cache, streamNumber, table.entries[size_t(streamNumber)].generation, streamBody, imageEnd,
                        length, &recordIndex);
  }
  if (status != 0) return status;
  const ObjectStreamRecord& record = cache->records[recordIndex];
  const ObjectStreamMember* found = nullptr;
  size_t index = entry.generation;
  if (index < record.memberCount && cache->members[record.firstMember + index].objectNumber == objectNumber) {
    found = &cache->members[record.firstMember + index];
  } else if (size_t(objectNumber) < cache->memberOfNumber.count()) {
    // an index that names another object: the stream's own pairs decide
    size_t slot = cache->memberOfNumber[size_t(objectNumber)];
    if (slot > record.firstMember && slot <= record.firstMember + record.memberCount &&
        cache->members[slot - 1].objectNumber == objectNumber)
      found = &cache->members[slot - 1];
  }
  if (!found) return DIAG_OBJSTM_MISSING;
  const uint8_t* start = record.data + found->start;
  const uint8_t* stop = record.data + found->end;
  start = nextSignificant(start, stop);
  if (start >= stop) return DIAG_OBJSTM_MISSING;
  *body = start;
  *bodyEnd = stop;
  return 0;
}

int32_t decodeObjectStreamAt(const uint8_t* body, const uint8_t* imageEnd, int64_t streamNumber,
                             ObjectStreamCache* cache, const ObjectStreamRecord** record) {
  if (streamNumber < 1 || streamNumber > MAX_OBJECT_NUMBER) return DIAG_OBJSTM_HEADER;
  size_t recordIndex = 0;
  int32_t status = decodeOnce(cache, streamNumber, 0, body, imageEnd, -1, &recordIndex);
  if (status != 0) return status;
  *record = &cache->records[recordIndex];
  return 0;
}

const uint8_t* locateCompressedBody(const SourceImage& image, const XrefTable& table, int64_t objectNumber,
                                    const uint8_t** bufferEnd) {
  const uint8_t* body = nullptr;
  const uint8_t* stop = nullptr;
  int32_t status = locateCompressedObject(image.begin(), image.end(), table, objectNumber, &body, &stop);
  lastStatus = status;
  if (status != 0) return nullptr;
  if (bufferEnd) *bufferEnd = stop;
  return body;
}

bool isCompressedObject(const XrefTable& table, int64_t objectNumber) {
  return objectNumber >= 0 && size_t(objectNumber) < table.entries.count() &&
         table.entries[size_t(objectNumber)].kind == XREF_COMPRESSED;
}

const uint8_t* objectBufferBase(const SourceImage& image, const XrefTable& table, int64_t objectNumber) {
  if (!isCompressedObject(table, objectNumber)) return image.begin();
  int64_t streamNumber = table.entries[size_t(objectNumber)].offset;
  const ObjectStreamCache& cache = table.objectStreams;
  if (streamNumber < 0 || size_t(streamNumber) >= cache.recordOfStream.count()) return nullptr;
  int32_t slot = cache.recordOfStream[size_t(streamNumber)];
  if (slot <= 0 || cache.records[size_t(slot - 1)].status != 0) return nullptr;
  return cache.records[size_t(slot - 1)].data;
}

namespace {

bool roomForNumber(RebuildMembers* members, int64_t number) {
  size_t needed = size_t(number) + 1;
  size_t have = members->streamOf.count();
  if (needed <= have) return true;
  size_t extra = needed - have < have ? have : needed - have;
  if (extra < 1024) extra = 1024;
  if (members->streamOf.empty())
    return members->streamOf.allocate(extra, 0) && members->indexOf.allocate(extra, 0) &&
           members->heldPlainly.allocate(extra, 0);
  return members->streamOf.grow(extra, 0) && members->indexOf.grow(extra, 0) && members->heldPlainly.grow(extra, 0);
}

}  // namespace

int32_t noteRebuiltObject(RebuildMembers* members, const uint8_t* dictFrom, const uint8_t* dictTo,
                          const uint8_t* end, int64_t number, int64_t* catalog, bool* crossReference) {
  *catalog = -1;
  *crossReference = false;
  if (number < 1 || number > MAX_OBJECT_NUMBER) return 0;
  if (size_t(number) < members->streamOf.count() && members->streamOf[size_t(number)] != 0) {
    members->streamOf[size_t(number)] = 0;
    members->count--;
  }
  if (number <= members->largestNumber) {
    if (!roomForNumber(members, number)) return DIAG_OBJSTM_NO_MEMORY;
    members->heldPlainly[size_t(number)] = 1;
  }
  if (!dictFrom) return 0;
  const uint8_t* type = dictionaryValue(dictFrom, dictTo, "/Type");
  if (valueIsName(type, dictTo, "/XRef")) {
    *crossReference = true;
    return 0;
  }
  if (!valueIsName(type, dictTo, "/ObjStm")) return 0;
  const ObjectStreamRecord* record = nullptr;
  const size_t damagedBefore = members->cache.damagedStreams;
  int32_t status = decodeObjectStreamAt(dictFrom - 2, end, number, &members->cache, &record);
  if (status == DIAG_OBJSTM_NO_MEMORY) return status;
  if (status != 0) return 0;
  // a damaged stream's members may read wrong: an object of the member's own met before stays
  const bool damaged = members->cache.damagedStreams > damagedBefore;
  for (size_t k = 0; k < record->memberCount; ++k) {
    const ObjectStreamMember& member = members->cache.members[record->firstMember + k];
    // a stream that lists itself, or a member without bytes, lends no number
    if (member.objectNumber == number || member.start >= member.end) continue;
    if (member.objectNumber > members->largestNumber) continue;
    if (!roomForNumber(members, member.objectNumber)) return DIAG_OBJSTM_NO_MEMORY;
    if (damaged && members->heldPlainly[size_t(member.objectNumber)]) continue;
    if (members->streamOf[size_t(member.objectNumber)] == 0) members->count++;
    members->streamOf[size_t(member.objectNumber)] = number;
    members->indexOf[size_t(member.objectNumber)] = uint32_t(k);
    if (member.objectNumber > members->highest) members->highest = member.objectNumber;
    const uint8_t* from = nextSignificant(record->data + member.start, record->data + member.end);
    const uint8_t* stop = record->data + member.end;
    if (stop - from >= 2 && from[0] == '<' && from[1] == '<') {
      const uint8_t* after = skipValue(from, stop);
      if (after && valueIsName(dictionaryValue(from + 2, after - 2, "/Type"), after - 2, "/Catalog"))
        *catalog = member.objectNumber;
    }
  }
  return 0;
}

bool isRebuiltMember(const RebuildMembers& members, int64_t number) {
  return number >= 0 && size_t(number) < members.streamOf.count() && members.streamOf[size_t(number)] != 0;
}

bool appendMembersXrefStream(const RebuildMembers& members, int64_t objectNumber, ByteBuffer* out) {
  Array<XrefStreamRow> rows;
  if (!rows.allocate(members.count == 0 ? 1 : members.count)) return false;
  size_t n = 0;
  for (size_t i = 0; i < members.streamOf.count() && n < members.count; ++i) {
    if (members.streamOf[i] != 0) rows[n++] = {int64_t(i), 2, uint64_t(members.streamOf[i]), members.indexOf[i]};
  }
  return appendXrefStreamObject(objectNumber, objectNumber + 1, rows.data(), n, "", false, out);
}

namespace {


// More threads only crowd the ones that make the mapping's pages present.
constexpr int AHEAD_THREADS = 8;
// A small file's streams are decoded sooner than threads start.
constexpr ptrdiff_t AHEAD_ALONE_BELOW = ptrdiff_t(2) << 20;
// Streams with more members than this have their pairs read by their lookup.
constexpr int64_t AHEAD_PAIRS = 65536;

}  // namespace

struct AheadRun {
  const uint8_t* imageBegin;
  const uint8_t* imageEnd;
  ObjectStreamCache* cache;  // the threads read no table: it may move before its cache ends them
  std::atomic<size_t> decoded{0};
  std::atomic<size_t> next{0};
  std::atomic<bool> cancelled{false};
  Block stateBlock;  // by slot: std::atomic<uint8_t>, AHEAD_OPEN, AHEAD_TAKEN or AHEAD_DONE
  std::atomic<uint8_t>* states = nullptr;
  platform::Semaphore finished;  // a slot done
  platform::Thread threads[AHEAD_THREADS];
  int threadCount = 0;       // planned; the first thread starts the others
  int threadsStarted = 0;    // by the first thread, read once it is joined
  std::atomic<int> threadsEnded{0};  // also counts the threads that could not be started
};

namespace {

constexpr uint8_t AHEAD_OPEN = 0;
constexpr uint8_t AHEAD_TAKEN = 1;
constexpr uint8_t AHEAD_DONE = 2;

// The body of stream s as locateCompressedObject finds it, and its /Length.
const uint8_t* streamBodyOf(const uint8_t* imageBegin, const uint8_t* imageEnd, const XrefTable& table, int64_t s,
                            int64_t* length) {
  const uint8_t* body = openListedObject(imageBegin, imageEnd, table.entries[size_t(s)].offset, s);
  if (!body) return nullptr;
  *length = plainLength(imageBegin, imageEnd, table, body);
  return body;
}

void decodeAhead(AheadRun* job, size_t k) {
  DecodedAhead& slot = job->cache->ahead[k];
  StreamObject stream;
  DecodedData data;
  slot.status = DIAG_OBJSTM_HEADER;
  if (!slot.body || openStreamObject(slot.body, job->imageEnd, slot.declaredLength, &stream) != 0) return;
  slot.status = decodeObjectStreamData(*job->cache, slot.streamNumber, slot.generation, stream,
                                       AHEAD_STREAM_LIMIT, &data);
  if (slot.status != 0) return;
  if (job->decoded.fetch_add(data.length) + data.length > AHEAD_BUDGET) {
    slot.status = DIAG_OBJSTM_TOO_LARGE;
    return;
  }
  slot.length = data.length;
  slot.data = data.block.detach();
  // the pairs too, when /N and /First read as the lookup will read them
  const uint8_t* from = stream.dictFrom;
  const uint8_t* to = stream.dictTo;
  int64_t count = -1, first = -1;
  if (!readIntegerValue(dictionaryValue(from, to, "/N"), to, &count) ||
      !readIntegerValue(dictionaryValue(from, to, "/First"), to, &first) || count <= 0 || first < 0 ||
      count > AHEAD_PAIRS || first > int64_t(slot.length) || count > first / 4 + 1)
    return;
  void* pairs = platform::allocateBlock(size_t(count) * sizeof(ObjectStreamMember));
  if (!pairs) return;
  if (parsePairs(slot.data, slot.length, count, first, static_cast<ObjectStreamMember*>(pairs)) != 0) {
    platform::releaseBlock(pairs);
    return;
  }
  slot.pairs = static_cast<ObjectStreamMember*>(pairs);
  slot.pairCount = count;
  slot.first = first;
}

// Slot k decoded by this thread, unless another has begun it.
bool decodeIfOpen(AheadRun* run, size_t k) {
  uint8_t open = AHEAD_OPEN;
  if (!run->states[k].compare_exchange_strong(open, AHEAD_TAKEN)) return false;
  decodeAhead(run, k);
  run->states[k].store(AHEAD_DONE, std::memory_order_release);
  platform::postSemaphore(&run->finished);
  return true;
}

void decodeSlots(void* context) {
  AheadRun* run = static_cast<AheadRun*>(context);
  for (;;) {
    if (run->cancelled.load()) return;
    size_t k = run->next.fetch_add(1);
    if (k >= run->cache->aheadCount) break;
    decodeIfOpen(run, k);
  }
  run->threadsEnded.fetch_add(1, std::memory_order_release);
}

// The first thread starts the others: starting a thread waits on the other
// threads' page faults, and the page walk would wait with it.
void startOthersAndDecode(void* context) {
  AheadRun* run = static_cast<AheadRun*>(context);
  int started = 1;
  while (started < run->threadCount && !run->cancelled.load() &&
         platform::startThread(&run->threads[started], decodeSlots, run))
    ++started;
  run->threadsStarted = started;
  run->threadsEnded.fetch_add(run->threadCount - started, std::memory_order_release);
  decodeSlots(run);
}

void awaitAhead(ObjectStreamCache* cache, size_t k) {
  AheadRun* run = cache->aheadRun;
  if (!run) return;
  if (!decodeIfOpen(run, k)) {
    while (run->states[k].load(std::memory_order_acquire) != AHEAD_DONE) platform::waitSemaphore(&run->finished);
  }
  // threads that ended, every slot decoded, are joined at once: the next group of threads takes their stacks
  if (run->threadsEnded.load(std::memory_order_acquire) == run->threadCount) finishAhead(cache);
}

void finishAhead(ObjectStreamCache* cache) {
  AheadRun* run = cache->aheadRun;
  if (!run) return;
  run->cancelled.store(true);
  platform::joinThread(&run->threads[0]);
  for (int t = 1; t < run->threadsStarted; ++t) platform::joinThread(&run->threads[t]);
  platform::destroySemaphore(&run->finished);
  for (size_t k = 0; k < cache->aheadCount; ++k) run->states[k].~atomic();
  run->~AheadRun();
  platform::releaseBlock(run);
  cache->aheadRun = nullptr;
}

// Room for what the lookups keep of the streams decoded ahead, taken once
// instead of doubling on the page walk's path; where it can't be had, the
// tables grow as they go.
void reserveForLookups(ObjectStreamCache* cache, size_t tableCount, size_t pairs) {
  if (cache->records.empty() && cache->aheadCount) (void)cache->records.allocate(cache->aheadCount);
  if (cache->recordOfStream.empty()) (void)cache->recordOfStream.allocate(tableCount, 0);
  if (cache->members.empty() && pairs) (void)cache->members.allocate(pairs);
  if (cache->memberOfNumber.empty()) (void)cache->memberOfNumber.allocate(tableCount, 0);
}

// The members that stream s says it holds, as decodeAhead reads them, or 0.
size_t declaredPairs(const uint8_t* body, const uint8_t* imageEnd) {
  const uint8_t* p = body ? nextSignificant(body, imageEnd) : nullptr;
  if (!p || imageEnd - p < 2 || p[0] != '<' || p[1] != '<') return 0;
  const uint8_t* afterDict = skipValue(p, imageEnd);
  int64_t count = 0;
  if (!afterDict || !readIntegerValue(dictionaryValue(p + 2, afterDict - 2, "/N"), afterDict - 2, &count) ||
      count <= 0 || count > AHEAD_PAIRS)
    return 0;
  return size_t(count);
}

// The threads that decode the slots; false when none could be had.
bool startAheadRun(const uint8_t* imageBegin, const uint8_t* imageEnd, const XrefTable& table) {
  ObjectStreamCache* cache = &table.objectStreams;
  void* record = platform::allocateBlock(sizeof(AheadRun));
  if (!record) return false;
  AheadRun* run = new (record) AheadRun();
  run->imageBegin = imageBegin;
  run->imageEnd = imageEnd;
  run->cache = cache;
  if (!run->stateBlock.allocate(cache->aheadCount * sizeof(std::atomic<uint8_t>)) ||
      !platform::createSemaphore(&run->finished, 0)) {
    run->~AheadRun();
    platform::releaseBlock(record);
    return false;
  }
  run->states = reinterpret_cast<std::atomic<uint8_t>*>(run->stateBlock.data());
  for (size_t k = 0; k < cache->aheadCount; ++k) new (&run->states[k]) std::atomic<uint8_t>(AHEAD_OPEN);
  cache->aheadRun = run;
  int threads = platform::processorCount();
  if (threads > AHEAD_THREADS) threads = AHEAD_THREADS;
  if (size_t(threads) > cache->aheadCount) threads = int(cache->aheadCount);
  run->threadCount = threads;
  if (threads > 0 && platform::startThread(&run->threads[0], startOthersAndDecode, run)) return true;
  run->threadCount = 0;
  finishAhead(cache);
  return false;
}

}  // namespace

void decodeObjectStreamsAhead(const uint8_t* imageBegin, const uint8_t* imageEnd, const XrefTable& table) {
  ObjectStreamCache* cache = &table.objectStreams;
  if (cache->aheadCount || cache->recordCount) return;
  // the reading's own status stays as the table left it
  const int32_t status = lastStatus;
  struct Restore {
    int32_t status;
    ~Restore() { lastStatus = status; }
  } restore{status};
  const size_t count = table.entries.count();
  // the streams in the order the entries first name them
  size_t streams = 0;
  size_t pairs = 0;
  for (size_t i = 0; i < count; ++i) {
    const XrefEntry& entry = table.entries[i];
    if (entry.kind != XREF_COMPRESSED) continue;
    int64_t s = entry.offset;
    if (s < 1 || size_t(s) >= count || table.entries[size_t(s)].kind != XREF_IN_USE) continue;
    if (cache->aheadOfStream.empty() && !cache->aheadOfStream.allocate(count, 0)) return;
    if (cache->aheadOfStream[size_t(s)]) continue;
    if (streams == cache->ahead.count() &&
        !(cache->ahead.empty() ? cache->ahead.allocate(64) : cache->ahead.grow(cache->ahead.count())))
      break;
    DecodedAhead& slot = cache->ahead[streams];
    slot = {s, table.entries[size_t(s)].generation, nullptr, -1, nullptr, 0, DIAG_OBJSTM_HEADER, nullptr, 0, 0};
    slot.body = streamBodyOf(imageBegin, imageEnd, table, s, &slot.declaredLength);
    pairs += declaredPairs(slot.body, imageEnd);
    cache->aheadOfStream[size_t(s)] = uint32_t(++streams);
  }
  cache->aheadCount = streams;
  if (streams == 0) return;
  reserveForLookups(cache, count, pairs);
  if (imageEnd - imageBegin >= AHEAD_ALONE_BELOW && streams > 1 && startAheadRun(imageBegin, imageEnd, table)) return;
  AheadRun alone;
  alone.imageBegin = imageBegin;
  alone.imageEnd = imageEnd;
  alone.cache = cache;
  for (size_t k = 0; k < streams; ++k) decodeAhead(&alone, k);
}
