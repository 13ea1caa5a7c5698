// Objects stored inside object streams (/Type /ObjStm): each stream is
// decoded once per file and kept in a cache that the cross-reference owns.
#ifndef ORVANE_PDFREAD_OBJECT_STREAM_H
#define ORVANE_PDFREAD_OBJECT_STREAM_H

#include <cstddef>
#include <cstdint>

#include "platform/block.h"

struct XrefTable;
struct SourceImage;
struct SecurityHandler;

constexpr int32_t DIAG_OBJSTM_NOT_COMPRESSED = -340;  // the number is not listed as compressed
constexpr int32_t DIAG_OBJSTM_NESTED = -341;          // its stream is no plain object of the file
constexpr int32_t DIAG_OBJSTM_HEADER = -342;          // no "n g obj" of the stream at its offset
constexpr int32_t DIAG_OBJSTM_STREAM = -343;          // no stream there
constexpr int32_t DIAG_OBJSTM_TYPE = -344;            // a cross-reference stream
constexpr int32_t DIAG_OBJSTM_COUNTS = -345;          // /N or /First missing or out of range
constexpr int32_t DIAG_OBJSTM_DECODE = -346;          // corrupt data, unknown filter
constexpr int32_t DIAG_OBJSTM_TOO_LARGE = -347;       // beyond the bound of one stream or of the file
constexpr int32_t DIAG_OBJSTM_OFFSETS = -348;         // the pairs before /First are malformed
constexpr int32_t DIAG_OBJSTM_MISSING = -349;         // the stream does not hold the object
constexpr int32_t DIAG_OBJSTM_NO_MEMORY = -350;

// All object streams of one file decode to at most this many bytes together.
constexpr size_t MAX_DECODED_OBJECT_STREAMS = 256u * 1024u * 1024u;

// One object inside a decoded stream: its number and where its bytes lie.
struct ObjectStreamMember {
  int64_t objectNumber;
  size_t start;  // from the decoded data's first byte
  size_t end;
};

// A stream's data decoded ahead of the first lookup in it, for as long as no
// lookup has taken it.
struct DecodedAhead {
  int64_t streamNumber;
  uint32_t generation;
  const uint8_t* body;     // the stream object's body it was decoded from
  int64_t declaredLength;  // the /Length it was decoded with (-1: its own)
  uint8_t* data;           // owned by the cache until taken
  size_t length;
  int32_t status;          // of decodeStreamData
  ObjectStreamMember* pairs;  // its pairs read (owned by the cache), or nullptr
  int64_t pairCount;          // the /N and /First they were read with
  int64_t first;
};

// One decoded stream, or the failure that decoding it met.
struct ObjectStreamRecord {
  uint8_t* data;  // owned by the cache
  size_t length;
  size_t firstMember;  // in members
  size_t memberCount;
  int32_t status;  // 0, or the DIAG_OBJSTM_ code met (kept so a bad stream is tried once)
};

// The threads that decode streams ahead while the first lookups go on.
struct AheadRun;

// Owner of every decoded object stream of a file, indexed by stream number.
class ObjectStreamCache {
 public:
  ObjectStreamCache() = default;
  ~ObjectStreamCache() { release(); }
  ObjectStreamCache(const ObjectStreamCache&) = delete;
  ObjectStreamCache& operator=(const ObjectStreamCache&) = delete;
  ObjectStreamCache(ObjectStreamCache&& other) noexcept { take(other); }
  ObjectStreamCache& operator=(ObjectStreamCache&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  void release();

  Array<int32_t> recordOfStream;  // by object number: record index + 1, 0 when not yet decoded
  Array<ObjectStreamRecord> records;
  size_t recordCount = 0;
  Array<ObjectStreamMember> members;
  size_t memberCount = 0;
  Array<uint32_t> memberOfNumber;  // by object number: the latest member index + 1 that holds it
  size_t decodedBytes = 0;
  Array<DecodedAhead> ahead;
  size_t aheadCount = 0;
  Array<uint32_t> aheadOfStream;  // by object number: ahead index + 1, 0 for none
  size_t damagedStreams = 0;      // streams read only as far as their damaged Flate data inflated
  AheadRun* aheadRun = nullptr;   // while threads may still be decoding entries of ahead
  // The file's security handler when it is encrypted: the streams' data is deciphered before it is decoded.
  const SecurityHandler* security = nullptr;

 private:
  void take(ObjectStreamCache& other);
};

// The body of compressed object objectNumber: its first significant byte and
// the end of its bytes inside the decoded stream (they hold no "endobj").
// Answers 0 or a DIAG_OBJSTM_ code. The stream's /Length is followed only to
// a plain object, and a stream must itself be a plain object, so no lookup
// ever recurses.
int32_t locateCompressedObject(const uint8_t* imageBegin, const uint8_t* imageEnd, const XrefTable& table,
                               int64_t objectNumber, const uint8_t** body, const uint8_t** bodyEnd);

// Start decoding, on several threads at once, the object streams that the
// table's compressed entries name, as the lookups would decode them; a
// lookup then finds its stream's data ready, waits for it, or decodes it
// itself when no thread has begun it. Nothing changes but the time: a stream
// that fails here is decoded again by its lookup, which meets the failure itself.
void decodeObjectStreamsAhead(const uint8_t* imageBegin, const uint8_t* imageEnd, const XrefTable& table);

// locateCompressedObject for locateObjectBody: the body, or nullptr with the
// code in lastStatus.
const uint8_t* locateCompressedBody(const SourceImage& image, const XrefTable& table, int64_t objectNumber,
                                    const uint8_t** bufferEnd);

// Positions inside an object are kept relative to this: the image's first
// byte for an object of the file, the first byte of its decoded stream for a
// compressed one (nullptr when that stream has not been decoded).
const uint8_t* objectBufferBase(const SourceImage& image, const XrefTable& table, int64_t objectNumber);

bool isCompressedObject(const XrefTable& table, int64_t objectNumber);

// Decode the object stream whose body (its "<<") stands at body, found by a
// scan rather than through a cross-reference (the rebuild): the record that
// the cache keeps for streamNumber. DIAG_OBJSTM_TYPE when it is no object stream.
int32_t decodeObjectStreamAt(const uint8_t* body, const uint8_t* imageEnd, int64_t streamNumber,
                             ObjectStreamCache* cache, const ObjectStreamRecord** record);

// What a scan of the whole file (the rebuild) learns of object streams: each
// number whose newest copy, in file order, is a member of one.
struct RebuildMembers {
  ObjectStreamCache cache;
  Array<int64_t> streamOf;  // by object number: its stream, 0 when no member
  Array<uint32_t> indexOf;
  Array<uint8_t> heldPlainly;  // by object number: the scan met an object of its own under it
  int64_t highest = 0;      // the highest member number met
  size_t count = 0;         // numbers that are members now
  // members' numbers are bounded as the scanned objects' are: a few damaged
  // bytes must not make a table of millions of entries
  int64_t largestNumber = INT64_MAX;
};

// The scan met object number, whose own dictionary (when it has one) is
// [dictFrom, dictTo): it takes the number from a member met before, and when
// it is an object stream its members take theirs. *catalog gets a member that
// is the catalog (-1 for none); *crossReference is set for a cross-reference
// stream, which the new table leaves out. Answers 0, or DIAG_OBJSTM_NO_MEMORY.
// A stream that does not decode lends no numbers.
int32_t noteRebuiltObject(RebuildMembers* members, const uint8_t* dictFrom, const uint8_t* dictTo,
                          const uint8_t* end, int64_t number, int64_t* catalog, bool* crossReference);

bool isRebuiltMember(const RebuildMembers& members, int64_t number);

// The cross-reference stream that lists every member, as object
// objectNumber, for the hybrid part of the rebuilt table. False without memory.
bool appendMembersXrefStream(const RebuildMembers& members, int64_t objectNumber, ByteBuffer* out);

#endif
