#include "tool/write/info_dictionary.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/workset/object_access.h"
#include "tool/write/output_stream.h"
#include "tool/write/string_crypt.h"

namespace {

bool isBlank(uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }

template <typename Out>
void writeProducer(Out* out) {
  char text[256];
  out->write(text, producerLiteral(text, sizeof text));
}

// The end of the value at value (a reference "n g R" taken whole).
const uint8_t* valueEnd(const uint8_t* value, const uint8_t* end) {
  int64_t number, generation;
  if (readReferenceValue(value, end, &number, &generation)) {
    const uint8_t* p = value;
    while (*p >= '0' && *p <= '9') ++p;
    p = nextSignificant(p, end);
    while (*p >= '0' && *p <= '9') ++p;
    p = nextSignificant(p, end);
    return p + 1;
  }
  return skipValue(value, end);
}

// The entries of the dictionary body ("<<" at body.begin) other than the two
// that are written anew, each as it stands followed by a line feed; with no
// out, only whether every entry reads. hasCreationDate tells whether one of
// them is the /CreationDate.
struct NoSink {
  void write(const void*, size_t) {}
  void writeByte(uint8_t) {}
};

template <typename Out>
bool keptEntries(const ObjectBody& body, Out* out, bool* hasCreationDate) {
  if (body.end - body.begin < 2 || body.begin[0] != '<' || body.begin[1] != '<') return false;
  const uint8_t* close = findDictEnd(body.begin + 2, body.end);
  if (!close) return false;
  const uint8_t* p = body.begin + 2;
  for (;;) {
    p = nextSignificant(p, close);
    if (p >= close) return true;
    if (*p != '/') return false;
    const uint8_t* name = p++;
    while (p < close && !isBlank(*p) && !isDelimiter(*p)) ++p;
    const uint8_t* nameEnd = p;
    const uint8_t* value = nextSignificant(p, close);
    if (value >= close) return false;
    const uint8_t* after = valueEnd(value, close);
    if (!after || after > close) return false;
    if (nameTokenReads(name, nameEnd, "/CreationDate")) *hasCreationDate = true;
    if (!nameTokenReads(name, nameEnd, "/ModDate") && !nameTokenReads(name, nameEnd, "/Producer")) {
      out->write(name, static_cast<size_t>(after - name));
      out->writeByte('\n');
    }
    p = after;
  }
}

// A dictionary the new one may replace: no stream, no page, catalog or other
// typed object, every entry readable.
bool isPlainDictionary(const WorkingSet& set, int64_t object, const ObjectBody& body, bool* hasCreationDate) {
  if (object == set.trailer.rootNumber || pageWasRead(set, object)) return false;
  if (body.end - body.begin < 2 || body.begin[0] != '<' || body.begin[1] != '<') return false;
  const uint8_t* close = findDictEnd(body.begin + 2, body.end);
  if (!close) return false;
  const uint8_t* after = nextSignificant(close + 2, body.end);
  if (body.end - after >= 6 && std::memcmp(after, "stream", 6) == 0) return false;
  const uint8_t* type = dictionaryValue(body.begin + 2, close, "/Type");
  if (type && !valueIsName(type, close, "/Info")) return false;
  NoSink none;
  return keptEntries(body, &none, hasCreationDate);
}

bool catalogHasMetadata(const WorkingSet& set) {
  ObjectBody body;
  if (!findObjectBody(set, set.trailer.rootNumber, &body)) return false;
  if (body.end - body.begin < 2 || body.begin[0] != '<' || body.begin[1] != '<') return false;
  const uint8_t* close = findDictEnd(body.begin + 2, body.end);
  return close && dictionaryValue(body.begin + 2, close, "/Metadata") != nullptr;
}

template <typename Out>
void writeDate(const char* key, const InfoPlan& plan, Out* out) {
  char text[48];
  int length = std::snprintf(text, sizeof text, "%s (D:%s)\n", key, plan.date);
  out->write(text, static_cast<size_t>(length));
}

// With XMP metadata beside it the fresh dictionary says nothing the packet could contradict.
bool writesNewEntries(const InfoPlan& plan, int64_t object) {
  return !(object != plan.rewritten && plan.keepsSourceDates);
}

// The source's entries the object keeps: the rewritten dictionary's, or for
// the fresh one those of a direct /Info in the trailer.
bool keptBody(const WorkingSet& set, int64_t object, ObjectBody* body) {
  const InfoPlan& plan = set.info;
  if (object == plan.rewritten) return findObjectBody(set, object, body);
  if (plan.directFrom < 0 || !plan.fresh || object != freshInfoNumber(set)) return false;
  body->begin = set.source.begin() + plan.directFrom;
  body->end = set.source.begin() + plan.directTo;
  return true;
}

bool writesCreationDate(const WorkingSet& set, int64_t object) {
  ObjectBody body;
  return !set.info.hasCreationDate || !keptBody(set, object, &body);
}

// "<<" up to and including ">>".
template <typename Out>
void writeInfoBody(const WorkingSet& set, int64_t object, Out* out) {
  const InfoPlan& plan = set.info;
  out->writeText("<<\n");
  if (writesNewEntries(plan, object)) {
    if (writesCreationDate(set, object)) writeDate("/CreationDate", plan, out);
    writeDate("/ModDate", plan, out);
    out->writeText("/Producer (");
    writeProducer(out);
    out->writeText(")\n");
  }
  ObjectBody body;
  bool hasCreationDate = false;
  if (keptBody(set, object, &body)) keptEntries(body, out, &hasCreationDate);
  lastStatus = 0;
  out->writeText(">>");
}

// key, the string of bytes enciphered for the object as its counter-th, and a line feed.
bool appendSealedEntry(const WorkingSet& set, int64_t object, uint32_t generation, uint64_t counter, const char* key,
                       const uint8_t* bytes, size_t length, ByteBuffer* out) {
  return out->appendText(key) && out->appendByte(' ') &&
         appendSealedString(set.security, object, generation, counter, bytes, length, out) && out->appendByte('\n');
}

// writeInfoBody for an encrypted file's object of its own: the new strings
// enciphered for it, and so are kept ones that stood in plain in an object stream.
bool appendSealedInfoBody(const WorkingSet& set, int64_t object, uint32_t generation, ByteBuffer* out) {
  const InfoPlan& plan = set.info;
  uint64_t counter = 0;
  if (!out->appendText("<<\n")) return false;
  if (writesNewEntries(plan, object)) {
    char date[40];
    int length = std::snprintf(date, sizeof date, "D:%s", plan.date);
    const uint8_t* dateBytes = reinterpret_cast<const uint8_t*>(date);
    if (writesCreationDate(set, object) &&
        !appendSealedEntry(set, object, generation, counter++, "/CreationDate", dateBytes, size_t(length), out))
      return false;
    if (!appendSealedEntry(set, object, generation, counter++, "/ModDate", dateBytes, size_t(length), out))
      return false;
    uint8_t producer[64] = {0xFE, 0xFF};
    size_t used = 2;
    for (const char* c = ORVANE_TOOL_NAME " " ORVANE_VERSION_TEXT; *c && used + 2 <= sizeof producer; ++c) {
      producer[used++] = 0;
      producer[used++] = uint8_t(*c);
    }
    if (!appendSealedEntry(set, object, generation, counter++, "/Producer", producer, used, out)) return false;
  }
  ObjectBody body;
  bool hasCreationDate = false;
  ByteBuffer kept;
  ByteBufferSink sink{&kept};
  if (object == plan.rewritten && findObjectBody(set, object, &body)) keptEntries(body, &sink, &hasCreationDate);
  lastStatus = 0;
  if (!sink.ok) return false;
  // entries that stood in an object of their own keep their strings, enciphered for this very object
  if (isCompressedObject(set.xref, object)) {
    if (!recryptStrings(set.security, kept.data(), kept.data() + kept.used(), -1, 0, object, generation, counter, out))
      return false;
  } else if (!out->append(kept.data(), kept.used())) {
    return false;
  }
  return out->appendText(">>");
}

// A direct dictionary as the trailer's /Info: the fresh dictionary keeps its
// entries, when every one of them reads.
void planDirectInfo(WorkingSet* set) {
  InfoPlan& plan = set->info;
  const TrailerRefs& refs = set->trailer;
  if (set->security.encrypted || refs.trailerFrom < 0 || refs.trailerTo > set->source.length()) return;
  const uint8_t* from = set->source.begin() + refs.trailerFrom;
  const uint8_t* to = set->source.begin() + refs.trailerTo;
  const uint8_t* value = dictionaryValue(from, to, "/Info");
  if (!value || to - value < 2 || value[0] != '<' || value[1] != '<') return;
  const uint8_t* after = skipValue(value, to);
  bool hasCreationDate = false;
  NoSink none;
  if (!after || !keptEntries(ObjectBody{value, after}, &none, &hasCreationDate)) return;
  plan.keepsSourceDates = catalogHasMetadata(*set);
  plan.hasCreationDate = hasCreationDate;
  plan.directFrom = value - set->source.begin();
  plan.directTo = after - set->source.begin();
  plan.fresh = true;
  lastStatus = 0;
}

}  // namespace

size_t producerLiteral(char* text, size_t size) {
  size_t length = static_cast<size_t>(std::snprintf(text, size, "%s", "\\376\\377"));
  for (const char* c = ORVANE_TOOL_NAME " " ORVANE_VERSION_TEXT; *c && length < size; ++c)
    length += std::snprintf(text + length, size - length, "\\0\\%o", static_cast<unsigned char>(*c));
  return length < size ? length : size - 1;
}

void planInfoDictionary(WorkingSet* set) {
  InfoPlan& plan = set->info;
  plan = InfoPlan();
  platform::LocalTime now = platform::currentLocalTime();
  std::snprintf(plan.date, sizeof plan.date, "%04d%02d%02d%02d%02d%02d", now.year, now.month,
                now.day, now.hour, now.minute, now.second);
  const int64_t info = set->trailer.infoNumber;
  // without the key of an encrypted source no new string could be written: the source's stays as it is
  if (set->security.encrypted && !set->security.haveKey) {
    const bool listed = info >= 1 && info <= set->highestObject && set->xref.entries[size_t(info)].kind != XREF_FREE &&
                        set->xref.entries[size_t(info)].kind != XREF_UNLISTED;
    if (listed) plan.named = info;
    return;
  }
  ObjectBody body;
  // an /Info that names no object of the file is none: the trailer names
  // nothing; one given as a direct dictionary is written as an object of its own
  if (info < 1 || info > set->highestObject || !findObjectBody(*set, info, &body)) {
    lastStatus = 0;
    planDirectInfo(set);
    return;
  }
  plan.keepsSourceDates = catalogHasMetadata(*set);
  if (isPlainDictionary(*set, info, body, &plan.hasCreationDate)) {
    plan.named = info;
    if (!plan.keepsSourceDates) plan.rewritten = info;
  } else {
    plan.fresh = true;
  }
  lastStatus = 0;
}

bool outputInfoReference(const WorkingSet& set, int64_t* number, int64_t* generation) {
  if (set.info.fresh) {
    *number = freshInfoNumber(set);
    *generation = 0;
    return true;
  }
  if (set.info.named < 0) return false;
  *number = set.info.named;
  *generation = set.trailer.infoGeneration < 0 ? 0 : set.trailer.infoGeneration;
  return true;
}

bool appendInfoDictionaryBody(const WorkingSet& set, int64_t object, ByteBuffer* out) {
  // inside an object stream the new dictionary goes to that stream's data
  ByteBufferSink sink{out};
  writeInfoBody(set, object, &sink);
  return sink.ok;
}

bool appendInfoObject(const WorkingSet& set, int64_t object, uint32_t generation, ByteBuffer* out) {
  char text[48];
  int length = std::snprintf(text, sizeof text, "%lld %u obj\n", static_cast<long long>(object), generation);
  if (!out->append(text, static_cast<size_t>(length))) return false;
  const bool body = stringsEncrypted(set.security) ? appendSealedInfoBody(set, object, generation, out)
                                                   : appendInfoDictionaryBody(set, object, out);
  return body && out->appendText("\nendobj\n");
}

bool writeInfoObject(const WorkingSet& set, int64_t object, uint32_t generation, OutputStream* out) {
  ByteBuffer bytes;
  if (!appendInfoObject(set, object, generation, &bytes)) return false;
  out->write(bytes.data(), bytes.used());
  return true;
}
