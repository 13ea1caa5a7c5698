#include "tool/rotate/output_writer.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/driver/frontend_link.h"
#include "tool/driver/run_flags.h"
#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/rotate/object_access.h"
#include "tool/rotate/object_end.h"
#include "tool/rotate/object_stream_output.h"
#include "tool/rotate/output_stream.h"
#include "tool/rotate/repair_rules.h"
#include "tool/rotate/stop_poll.h"
#include "tool/rotate/table_entry.h"
#include "tool/rotate/xref_stream_output.h"

namespace {

constexpr size_t TEMPORARY_NAME_ROOM = 64;
constexpr int64_t OBJECT_PREFETCH_DISTANCE = 8;
constexpr int64_t LARGEST_OFFSET = 9999999999LL;  // ten digits in a table entry
constexpr uint32_t LARGEST_GENERATION = 99999;    // five digits

bool isLineEnd(uint8_t b) { return b == '\r' || b == '\n'; }
bool isBlank(uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }

// The "%PDF-" line and, when the next line is a comment, that line too,
// with their line ends; nullptr when the image has no such header.
const uint8_t* headerEnd(const uint8_t* begin, const uint8_t* end) {
  const uint8_t* p = begin;
  while (p < end && isBlank(*p)) ++p;
  if (end - p < 5 || std::memcmp(p, "%PDF-", 5) != 0) return nullptr;
  while (p < end && !isLineEnd(*p)) ++p;
  while (p < end && isLineEnd(*p)) ++p;
  if (p >= end) return nullptr;
  if (*p == '%') {
    while (p < end && !isLineEnd(*p)) ++p;
    while (p < end && isLineEnd(*p)) ++p;
    if (p >= end) return nullptr;
  }
  return p;
}

// The new information dictionary goes to the output or, inside an object
// stream, to that stream's data.
struct BufferSink {
  ByteBuffer* buffer;
  bool ok = true;
  void write(const void* bytes, size_t length) {
    if (ok && !buffer->append(bytes, length)) ok = false;
  }
  void writeText(const char* text) { write(text, std::strlen(text)); }
  void writeByte(uint8_t byte) { write(&byte, 1); }
};

// "OrvaneC Ver 0.80" as a UTF-16BE text string with its byte-order mark,
// every byte an octal escape.
template <typename Out>
void writeProducer(Out* out) {
  char text[256] = "\\376\\377";
  size_t length = std::strlen(text);
  for (const char* c = ORVANE_TOOL_NAME " " ORVANE_VERSION_TEXT; *c; ++c) {
    length += std::snprintf(text + length, sizeof text - length, "\\0\\%o", static_cast<unsigned char>(*c));
  }
  out->write(text, length);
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

bool isKey(const uint8_t* name, const uint8_t* nameEnd, const char* key) {
  size_t length = std::strlen(key);
  return static_cast<size_t>(nameEnd - name) == length && std::memcmp(name, key, length) == 0;
}

// The entries of the source's information dictionary other than the two
// that are written anew, each as it stands followed by a line feed. False,
// with nothing written, when the dictionary can't be read.
template <typename Out>
bool writeKeptInfoEntries(const WorkingSet& set, int64_t object, Out* out) {
  ObjectBody body;
  if (!findObjectBody(set, object, &body)) {
    lastStatus = 0;
    return false;
  }
  if (body.end - body.begin < 2 || body.begin[0] != '<' || body.begin[1] != '<') return false;
  const uint8_t* close = findDictEnd(body.begin + 2, body.end);
  if (!close) return false;
  // first check that every entry reads, then write
  for (int pass = 0; pass < 2; ++pass) {
    const uint8_t* p = body.begin + 2;
    for (;;) {
      p = nextSignificant(p, close);
      if (p >= close) break;
      if (*p != '/') return false;
      const uint8_t* name = p++;
      while (p < close && !isBlank(*p) && !isDelimiter(*p)) ++p;
      const uint8_t* nameEnd = p;
      const uint8_t* value = nextSignificant(p, close);
      if (value >= close) return false;
      const uint8_t* after = valueEnd(value, close);
      if (!after || after > close) return false;
      if (pass == 1 && !isKey(name, nameEnd, "/CreationDate") && !isKey(name, nameEnd, "/Producer")) {
        out->write(name, static_cast<size_t>(after - name));
        out->writeByte('\n');
      }
      p = after;
    }
  }
  return true;
}

// "<<" up to and including ">>".
template <typename Out>
void writeInfoBody(const WorkingSet& set, int64_t object, Out* out) {
  platform::LocalTime now = platform::currentLocalTime();
  char text[160];
  int length = std::snprintf(text, sizeof text, "<<\n/CreationDate (D:%04d%02d%02d%02d%02d%02d)\n/Producer (", now.year,
                             now.month, now.day, now.hour, now.minute, now.second);
  out->write(text, static_cast<size_t>(length));
  writeProducer(out);
  out->writeText(")\n");
  writeKeptInfoEntries(set, object, out);
  out->writeText(">>");
}

void writeInfoDictionary(const WorkingSet& set, int64_t object, uint32_t generation, OutputStream* out) {
  char text[48];
  int length = std::snprintf(text, sizeof text, "%lld %u obj\n", static_cast<long long>(object), generation);
  out->write(text, static_cast<size_t>(length));
  writeInfoBody(set, object, out);
  out->writeText("\nendobj\n");
}

// The star bar on standard output, printed before object i is handled.
struct ConsoleProgress {
  int64_t last = 0;
  void before(int64_t i, int64_t highest) {
    if (highest < 10) {
      if (i == highest) platform::consoleWrite("**********\n", 11);
      return;
    }
    int64_t s = i / (highest / 10);
    static const char STARS[] = "**********";
    while (s > last) {
      int64_t n = s - last > 10 ? 10 : s - last;
      platform::consoleWrite(STARS, static_cast<size_t>(n));
      last += n;
    }
    if (i == highest) platform::consoleWrite("\n", 1);
  }
};

// "/Rotate %d" into entry (room for 32 bytes); answers its length.
size_t rotateEntry(char* entry, int32_t degrees) {
  std::memcpy(entry, "/Rotate ", 8);
  size_t length = 8;
  uint32_t magnitude = degrees < 0 ? 0u - static_cast<uint32_t>(degrees) : static_cast<uint32_t>(degrees);
  if (degrees < 0) entry[length++] = '-';
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  while (count) entry[length++] = digits[--count];
  return length;
}

int32_t progressValue(int64_t i, int64_t highest) { return static_cast<int32_t>(5 + 95 * i / highest); }

// One object: 0, or 10 when its end can't be found.
int writeObject(WorkingSet* set, int64_t i, int64_t p, OutputStream* out, int64_t* offsets) {
  const uint8_t* image = set->source.begin();
  const uint8_t* end = set->source.end();
  // an offset at which another object (or none) stands would copy the wrong
  // bytes under this number: the number is left free instead
  if (!objectHeaderAt(image, end, p, i)) return STATUS_COMPLETED;
  LengthCorrection correction;
  const uint8_t* objectEnd = findWrittenObjectEnd(image + p, end, &correction);
  // an object without "endobj" ends where the next part of the file begins,
  // also when it would run on into the next object's header
  const uint8_t* openEnd = nullptr;
  const XrefEntry* next = i < set->highestObject ? &set->xref.entries[i + 1] : nullptr;
  if (!objectEnd || (next && next->kind == XREF_IN_USE && next->offset > p && image + next->offset < objectEnd)) {
    openEnd = openObjectEnd(image + p, end);
    if (openEnd && objectEnd && openEnd > image + next->offset) openEnd = nullptr;
    if (openEnd) objectEnd = openEnd;
  }
  if (!objectEnd) return STATUS_ERROR;
  offsets[i] = out->position;
  int64_t resume = p;
  if (correction.valueStart && !pageWasRead(*set, i)) {
    // a /Length that the data contradicts would make readers take other
    // bytes for the stream than the ones copied: it says the true length
    out->writeSource(image + p, static_cast<size_t>(correction.valueStart - (image + p)));
    char digits[24];
    int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(correction.length));
    out->write(digits, static_cast<size_t>(length));
    resume = correction.valueEnd - image;
  }
  if (pageWasRead(*set, i) && set->pageRotation[i] != set->oldRotation[i]) {
    int64_t start = set->editStart[i];
    out->writeSource(image + p, static_cast<size_t>(start - p));
    char entry[32];
    out->write(entry, rotateEntry(entry, set->pageRotation[i]));
    if (entryIsInsertion(*set, i)) {
      out->writeByte('\n');
      resume = start;
    } else {
      resume = set->editEnd[i];
    }
    notifyFrontEnd(NOTIFY_MARK, progressValue(i, set->highestObject));
  }
  out->writeSource(image + resume, static_cast<size_t>(objectEnd - (image + resume)));
  if (openEnd) out->write("\nendobj", 7);
  out->writeLineFeedAfterSource();
  return STATUS_COMPLETED;
}

void writeTableAndTrailer(const WorkingSet& set, const int64_t* offsets, int64_t xrefPosition, OutputStream* out) {
  const int64_t highest = set.highestObject;
  char text[256];
  int length = std::snprintf(text, sizeof text, "xref\n0 %lld\n0000000000 65535 f \n", static_cast<long long>(highest + 1));
  out->write(text, static_cast<size_t>(length));
  for (int64_t k = 1; k <= highest; ++k) {
    const XrefEntry& entry = set.xref.entries[k];
    uint32_t generation = entry.kind == XREF_UNLISTED ? 0 : entry.generation;
    // a number with no object written is free: an in-use entry at offset 0 would be invalid
    formatTableEntry(out->room(TABLE_ENTRY_LENGTH), offsets[k], generation, offsets[k] > 0 ? 'n' : 'f');
  }
  const TrailerRefs& refs = set.trailer;
  if (refs.infoNumber != -1) {
    length = std::snprintf(text, sizeof text, "trailer\n<<\n/Size %lld\n/Info %lld %lld R\n/Root %lld %lld R\n",
                           static_cast<long long>(highest + 1), static_cast<long long>(refs.infoNumber),
                           static_cast<long long>(refs.infoGeneration), static_cast<long long>(refs.rootNumber),
                           static_cast<long long>(refs.rootGeneration));
  } else {
    length = std::snprintf(text, sizeof text, "trailer\n<<\n/Size %lld\n/Root %lld %lld R\n",
                           static_cast<long long>(highest + 1), static_cast<long long>(refs.rootNumber),
                           static_cast<long long>(refs.rootGeneration));
  }
  out->write(text, static_cast<size_t>(length));
  length = std::snprintf(text, sizeof text, ">>\nstartxref\n%lld\n%%%%EOF\n", static_cast<long long>(xrefPosition));
  out->write(text, static_cast<size_t>(length));
}

}  // namespace

bool appendInfoDictionaryBody(const WorkingSet& set, int64_t object, ByteBuffer* out) {
  BufferSink sink{out};
  writeInfoBody(set, object, &sink);
  return sink.ok;
}

int writeOutput(WorkingSet* set, const char* outputPath) {
  const int64_t highest = set->highestObject;
  if (highest < 1 || static_cast<size_t>(highest) >= set->xref.entries.count()) return STATUS_ERROR;
  Array<int64_t> offsets;
  if (!offsets.allocate(static_cast<size_t>(highest) + 1, 0)) return STATUS_ERROR;
  OutputStream out;
  if (!out.prepare()) return STATUS_ERROR;

  const uint8_t* image = set->source.begin();
  const uint8_t* header = headerEnd(image, set->source.end());
  if (!header) return STATUS_ERROR;
  // entries that a classic table can't express
  const bool asStream = writesXrefStream(set->xref);
  for (int64_t i = 1; i <= highest && !asStream; ++i) {
    const XrefEntry& entry = set->xref.entries[i];
    if (entry.kind == XREF_COMPRESSED) return STATUS_ERROR;
    if (entry.kind != XREF_UNLISTED && entry.generation > LARGEST_GENERATION) return STATUS_ERROR;
  }
  ObjectStreamPlan streams;
  if (asStream && !planObjectStreams(*set, &streams)) return STATUS_ERROR;
  StreamPreparer preparer;
  if (asStream && !preparer.start(*set, streams)) return STATUS_ERROR;

  size_t pathLength = std::strlen(outputPath);
  // a name the platform can't open is an error of its own, never cut short
  if (pathLength > platform::maximumPathLength()) return STATUS_ERROR;
  if (!out.tempPath.allocate(pathLength + TEMPORARY_NAME_ROOM)) return STATUS_ERROR;
  if (!platform::createTemporaryBeside(outputPath, reinterpret_cast<char*>(out.tempPath.data()), out.tempPath.size(),
                                       &out.file))
    return STATUS_CANT_WRITE;
  out.tempExists = true;
  // the output is about as long as the source
  const bool reserved = platform::reserveFileSpace(out.file, set->source.length());

  // the rows of a cross-reference stream are compressed while the objects are written
  XrefRowStream rows;
  if (asStream) startXrefRows(*set, &rows);

  out.sourceEnd = set->source.end();
  out.writeSource(image, static_cast<size_t>(header - image));
  ConsoleProgress progress;
  for (int64_t i = 1; i <= highest; ++i) {
    // the objects a few numbers on are fetched into the cache meanwhile
    if (i + OBJECT_PREFETCH_DISTANCE <= highest) prefetchObject(set->source, set->xref, i + OBJECT_PREFETCH_DISTANCE);
    if (stopRequestedAt(i, 1, highest)) return STATUS_BREAK;
    if (displayFlag) progress.before(i, highest);
    const XrefEntry& entry = set->xref.entries[i];
    if (entry.kind == XREF_IN_USE && entry.offset > 0) {
      if (i == set->trailer.infoNumber && !pageWasRead(*set, i)) {
        offsets[i] = out.position;
        writeInfoDictionary(*set, i, entry.generation, &out);
      } else if (isRewrittenStream(streams, i) && objectHeaderAt(image, set->source.end(), entry.offset, i)) {
        const ByteBuffer* stream = preparer.take(i);
        if (!stream) return STATUS_ERROR;
        offsets[i] = out.position;
        out.write(stream->data(), stream->used());
        preparer.done();
      } else {
        int status = writeObject(set, i, entry.offset, &out, offsets.data());
        if (status != STATUS_COMPLETED) return status;
      }
      if (out.position > LARGEST_OFFSET) return STATUS_ERROR;
    } else if (entry.kind == XREF_COMPRESSED) {
      // stays in its object stream, which is written anew when the object changes; an object
      // stream that can't be (its members out of order) lets the object go as one of its own
      if (changesInsideStream(streams, i)) {
        if (pageWasRead(*set, i) && set->pageRotation[i] != set->oldRotation[i])
          notifyFrontEnd(NOTIFY_MARK, progressValue(i, highest));
      } else if (i == set->trailer.infoNumber && !pageWasRead(*set, i)) {
        offsets[i] = out.position;
        writeInfoDictionary(*set, i, 0, &out);
      } else if (pageWasRead(*set, i) && set->pageRotation[i] != set->oldRotation[i]) {
        ByteBuffer page;
        if (!separatedPageBytes(*set, i, &page)) return STATUS_ERROR;
        offsets[i] = out.position;
        out.write(page.data(), page.used());
        notifyFrontEnd(NOTIFY_MARK, progressValue(i, highest));
      }
    }
    if (asStream) noteObjectWritten(*set, offsets.data(), i, &rows);
    notifyFrontEnd(NOTIFY_PROGRESS, progressValue(i, highest));
  }
  int64_t xrefPosition = out.position;
  if (asStream) {
    ByteBuffer tail;
    if (!xrefStreamTail(*set, offsets.data(), xrefPosition, &rows, &tail)) return STATUS_ERROR;
    out.write(tail.data(), tail.used());
  } else {
    writeTableAndTrailer(*set, offsets.data(), xrefPosition, &out);
  }
  out.flush();
  if (out.failed) return STATUS_CANT_WRITE;
  // a longer source leaves room reserved past the output's end
  if (reserved && !platform::releaseUnusedSpace(out.file, out.position)) return STATUS_CANT_WRITE;
  if (!platform::closeFile(&out.file)) return STATUS_CANT_WRITE;
  // the source was cut short by another program while it was read
  if (platform::mappedFileWasCut()) return STATUS_CANT_READ;
  if (!platform::replaceFile(reinterpret_cast<const char*>(out.tempPath.data()), outputPath)) return STATUS_CANT_WRITE;
  out.tempExists = false;
  return STATUS_COMPLETED;
}
