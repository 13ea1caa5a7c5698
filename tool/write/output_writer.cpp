#include "tool/write/output_writer.h"

#include <cstdio>
#include <cstring>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/link/frontend_link.h"
#include "tool/link/output_turn.h"
#include "tool/link/run_flags.h"
#include "tool/link/stop_poll.h"
#include "tool/pdfread/object_end.h"
#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/offset_repair.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/repair/held_objects.h"
#include "tool/repair/repair_rules.h"
#include "tool/workset/object_access.h"
#include "tool/workset/object_edits.h"
#include "tool/write/edited_bytes.h"
#include "tool/write/info_dictionary.h"
#include "tool/write/lead_copy.h"
#include "tool/write/object_ends_ahead.h"
#include "tool/write/object_stream_output.h"
#include "tool/write/output_stream.h"
#include "tool/write/xref_stream_output.h"
#include "tool/write/xref_table_output.h"

namespace {

constexpr size_t TEMPORARY_NAME_ROOM = 64;
constexpr int64_t OBJECT_PREFETCH_DISTANCE = 8;
constexpr int64_t LARGEST_OFFSET = 9999999999LL;  // ten digits in a table entry
constexpr uint32_t LARGEST_GENERATION = 99999;    // five digits
constexpr size_t OWN_PART = size_t(64) << 10;

bool isLineEnd(uint8_t b) { return b == '\r' || b == '\n'; }
bool isBlank(uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }

// Bytes before the header that readers pass over: a byte-order mark, a
// printer's job line, a mail or HTTP header.
constexpr ptrdiff_t LONGEST_JUNK_BEFORE_HEADER = 16 * 1024;

// The "%PDF-" line and, when the next line is a comment, that line too,
// with their line ends: *start its first byte, answering the end; nullptr
// when the image has no such header near its start. The bytes before it are
// not written: the output's offsets count from its own first byte.
const uint8_t* headerEnd(const uint8_t* begin, const uint8_t* end, const uint8_t** start) {
  const uint8_t* p = begin;
  while (p < end && isBlank(*p)) ++p;
  if (end - p < 5 || std::memcmp(p, "%PDF-", 5) != 0) {
    const uint8_t* limit = end - begin > LONGEST_JUNK_BEFORE_HEADER ? begin + LONGEST_JUNK_BEFORE_HEADER : end;
    for (p = begin; limit - p >= 5; ++p) {
      const void* hit = std::memchr(p, '%', static_cast<size_t>(limit - p) - 4);
      if (!hit) return nullptr;
      p = static_cast<const uint8_t*>(hit);
      if (std::memcmp(p, "%PDF-", 5) == 0) break;
    }
    if (limit - p < 5) return nullptr;
  }
  *start = p;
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
    bool grew = s > last;
    while (s > last) {
      int64_t n = s - last > 10 ? 10 : s - last;
      platform::consoleWrite(STARS, static_cast<size_t>(n));
      last += n;
    }
    if (i == highest) platform::consoleWrite("\n", 1);
    // a piped or buffered console would show the line only when it is done
    if (grew || i == highest) platform::consoleFlush();
  }
};

int32_t progressValue(int64_t i, int64_t highest) { return static_cast<int32_t>(5 + 95 * i / highest); }

// A progress or mark for the front end at object i; without one watching the
// value (a division for every object) is not worked out.
void notifyProgress(int id, int64_t i, int64_t highest) {
  if (frontEndWindow != 0) notifyFrontEnd(id, progressValue(i, highest));
}

// Just after the "endstream" that an indirect /Length reaches, or nullptr
// when its object holds no length that reaches one.
const uint8_t* endByLengthObject(const WorkingSet& set, const LengthCorrection& correction, const uint8_t* end) {
  if (correction.lengthObject < 0) return nullptr;
  ObjectBody body;
  int64_t length;
  const uint8_t* data = nullptr;
  if (findObjectBody(set, correction.lengthObject, &body) && readIntegerValue(body.begin, body.end, &length))
    data = dataStartAgreeingWith(correction.afterKeyword, end, length);
  lastStatus = 0;
  if (!data) return nullptr;
  const uint8_t* after = nextSignificant(data + length, end);
  return after + 9;  // "endstream"
}

// One object: 0, or 10 when its end can't be found. An object that stands
// neither at its offset nor near it is not written: its number stays free,
// or, when the source holds it elsewhere, the answer is WRITE_OBJECTS_ELSEWHERE.
int writeObject(WorkingSet* set, int64_t i, int64_t p, OutputStream* out, int64_t* offsets, HeldObjects* held,
                ScanMemo* memo, ObjectEndsAhead* ahead) {
  const uint8_t* image = set->source.begin();
  const uint8_t* end = set->source.end();
  uint32_t generation = 0;
  // found by the threads ahead, unless this scan met a string that runs to the end; its header was read there
  const uint8_t* known = memo->unclosedString ? nullptr : ahead->plainEnd(i, &generation);
  const bool atOffset = known || objectHeaderAt(image, end, p, i, &generation);
  if (!atOffset) {
    // an offset at which another object (or none) stands would copy the wrong bytes under this number
    p = findHeaderNear(image, end, p, i, &held->headers);
    if (p < 0 || !objectHeaderAt(image, end, p, i, &generation))
      return sourceHoldsObject(set->source, set->highestObject, i, held) ? WRITE_OBJECTS_ELSEWHERE : STATUS_COMPLETED;
  }
  // the output's table gives the generation that the object's own header says
  if (generation <= LARGEST_GENERATION) set->xref.entries[i].generation = generation;
  LengthCorrection correction;
  const XrefEntry* next = i < set->highestObject ? &set->xref.entries[i + 1] : nullptr;
  // where the next object begins, as far as the table tells: a stream's end is not sought past it
  const uint8_t* bound =
      next && next->kind == XREF_IN_USE && next->offset > p && next->offset < end - image ? image + next->offset : nullptr;
  const uint8_t* objectEnd = known ? known : findWrittenObjectEnd(image + p, end, &correction, bound, memo);
  // an object without "endobj" ends where the next part of the file begins,
  // also when it would run on into the next object's header
  const uint8_t* openEnd = nullptr;
  if (!objectEnd || (next && next->kind == XREF_IN_USE && next->offset > p && image + next->offset < objectEnd)) {
    openEnd = openObjectEnd(image + p, end, &memo->dictionaryStrings);
    if (openEnd && objectEnd && openEnd > image + next->offset) openEnd = nullptr;
    if (openEnd) objectEnd = openEnd;
  }
  if (!objectEnd) {
    // an object that no reader can parse (a dictionary or string that never
    // closes before the next object begins) is what readers make of it:
    // null; but a page tree whose kid reads so is refused, not written without it
    if (!nextPartAfter(image + p, end) || objectIsEdited(*set, i) || set->unreadableKids > 0)
      return STATUS_ERROR;
    offsets[i] = out->position;
    char text[48];
    int length = std::snprintf(text, sizeof text, "%lld %u obj\nnull\nendobj\n", static_cast<long long>(i), generation);
    out->write(text, static_cast<size_t>(length));
    return STATUS_COMPLETED;
  }
  // a stream met past an open object's end is the next object's: its /Length is none of this one's
  if (openEnd && correction.valueStart && (correction.valueEnd > objectEnd || correction.afterKeyword > objectEnd))
    correction = LengthCorrection();
  const uint8_t* heldEnd = correction.valueStart ? endByLengthObject(*set, correction, end) : nullptr;
  // data that holds "endstream" itself: the object goes on after the one its length reaches
  if (heldEnd && heldEnd > correction.passed) {
    objectEnd = findWrittenObjectEnd(heldEnd, end);
    if (!objectEnd) return STATUS_ERROR;
  }
  offsets[i] = out->position;
  if (objectIsEdited(*set, i)) {
    // the edits were found in the bytes of this very object
    if (!editsWithin(*set, i, p, objectEnd - image)) return STATUS_ERROR;
    writeEditedBytes(*set, i, image, p, objectEnd - image, out);
    if (openEnd) out->write("\nendobj", 7);
    if (pageTurns(*set, i)) notifyProgress(NOTIFY_MARK, i, set->highestObject);
    out->writeLineFeedAfterSource();
    return STATUS_COMPLETED;
  }
  int64_t resume = p;
  if (correction.valueStart && !heldEnd && !pageWasRead(*set, i)) {
    // a /Length that the data contradicts, or none, would make readers take
    // other bytes for the stream than the ones copied: it says the true length
    out->writeSource(image + p, static_cast<size_t>(correction.valueStart - (image + p)));
    char digits[40];
    const char* key = correction.valueStart == correction.valueEnd ? "/Length " : "";
    int length = std::snprintf(digits, sizeof digits, "%s%lld", key, static_cast<long long>(correction.length));
    out->write(digits, static_cast<size_t>(length));
    resume = correction.valueEnd - image;
  }
  const uint8_t* endstreamAt = correction.endstreamAt;
  if (endstreamAt && !heldEnd && endstreamAt >= image + resume && endstreamAt <= objectEnd) {
    // the data stays as it is, and the keyword it lacked follows it
    out->writeSource(image + resume, static_cast<size_t>(endstreamAt - (image + resume)));
    out->write("\nendstream", 10);
    resume = endstreamAt - image;
  }
  out->writeSource(image + resume, static_cast<size_t>(objectEnd - (image + resume)));
  if (openEnd) out->write("\nendobj", 7);
  out->writeLineFeedAfterSource();
  return STATUS_COMPLETED;
}

// A chunk of objects written ahead, handed on: the polls, the progress and
// the table entries that the loop gives each object, then its bytes.
int writeChunkAhead(WorkingSet* set, const ChunkOutput& made, OutputStream* out, int64_t* offsets,
                    ConsoleProgress* progress) {
  const int64_t highest = set->highestObject;
  const int64_t base = out->position;
  for (int64_t i = made.first; i <= made.last; ++i) {
    if (stopRequestedAt(i, 1, highest)) return STATUS_BREAK;
    if (displayFlag) progress->before(i, highest);
    const ChunkObject& object = made.objects[static_cast<size_t>(i - made.first)];
    if (!object.written) continue;
    offsets[i] = base + object.start;
    if (object.generation <= LARGEST_GENERATION) set->xref.entries[i].generation = object.generation;
  }
  const uint8_t* own = made.own.data();
  for (size_t at = 0; at < made.pieces.used(); at += sizeof(ChunkPiece)) {
    ChunkPiece piece;
    std::memcpy(&piece, made.pieces.data() + at, sizeof piece);
    if (piece.bytes) {
      out->writeSource(piece.bytes, piece.length);
      continue;
    }
    // in parts that a batch holds
    for (size_t done = 0; done < piece.length;) {
      const size_t part = piece.length - done < OWN_PART ? piece.length - done : OWN_PART;
      out->write(own + done, part);
      done += part;
    }
    own += piece.length;
  }
  return out->position > LARGEST_OFFSET ? STATUS_ERROR : STATUS_COMPLETED;
}

struct Placing {
  OutputStream* out;
  const char* outputPath;
  bool replacesSource;
};

bool placeOutput(void* context) {
  Placing* placing = static_cast<Placing*>(context);
  OutputStream* out = placing->out;
  char* tempPath = reinterpret_cast<char*>(out->tempPath.data());
  const bool committed = platform::commitTemporary(&out->file, tempPath, placing->outputPath, placing->replacesSource);
  out->tempExists = tempPath[0] != 0;
  return committed;
}

}  // namespace

int writeOutput(WorkingSet* set, const char* outputPath, LeadCopy* lead) {
  const int64_t highest = set->highestObject;
  if (highest < 1 || static_cast<size_t>(highest) >= set->xref.entries.count()) return STATUS_ERROR;
  planInfoDictionary(set);
  Array<int64_t> offsets;
  if (!offsets.allocate(static_cast<size_t>(outputHighestObject(*set)) + 1, 0)) return STATUS_ERROR;
  OutputStream out;
  if (!out.prepare(set->source.length())) return STATUS_ERROR;

  const uint8_t* image = set->source.begin();
  const uint8_t* headerStart = image;
  const uint8_t* header = headerEnd(image, set->source.end(), &headerStart);
  if (!header) return STATUS_ERROR;
  // entries that a classic table can't express
  const bool asStream = writesXrefStream(set->xref);
  for (int64_t i = 1; i <= highest && !asStream; ++i) {
    const XrefEntry& entry = set->xref.entries[i];
    if (entry.kind == XREF_COMPRESSED) return STATUS_ERROR;
    if (entry.kind != XREF_UNLISTED && entry.generation > LARGEST_GENERATION) return STATUS_ERROR;
  }
  // the threads ahead start while the output is prepared; with a classic table and no front end
  // to tell of each object they write whole chunks ahead too
  ObjectEndsAhead ahead;
  if (!asStream) ahead.start(set->source, set->xref, highest, frontEndWindow == 0 ? set : nullptr);
  ObjectStreamPlan streams;
  if (asStream && !planObjectStreams(*set, &streams)) return STATUS_ERROR;
  StreamPreparer preparer;
  if (asStream && !preparer.start(*set, streams)) return STATUS_ERROR;

  size_t pathLength = std::strlen(outputPath);
  // a name the platform can't open is an error of its own, never cut short
  if (!fitsPathLimit(outputPath, pathLength)) return STATUS_ERROR;
  if (!out.tempPath.allocate(pathLength + TEMPORARY_NAME_ROOM)) return STATUS_ERROR;
  // a device, FIFO or read-only file at the output's place is never replaced: no work for it
  if (!platform::outputPlaceIsWritable(outputPath)) return STATUS_CANT_WRITE;
  char* tempPath = reinterpret_cast<char*>(out.tempPath.data());
  // the copy begun ahead holds the temporary, its room reserved, and the source's first bytes
  const bool leads = lead && leadCopyBegun(*lead) && asStream && headerStart == image && out.threaded;
  if (leads) {
    out.file = lead->file;
    lead->file = platform::File();
    std::memcpy(tempPath, lead->tempPath.data(), std::strlen(reinterpret_cast<const char*>(lead->tempPath.data())) + 1);
    out.tempExists = lead->tempExists;
    lead->tempExists = false;
  } else {
    if (lead) LeadCopy::dropLeadCopy(lead);
    if (!platform::createTemporaryBeside(outputPath, tempPath, out.tempPath.size(), &out.file))
      return STATUS_CANT_WRITE;
    out.tempExists = tempPath[0] != 0;
  }
  // the output is about as long as the source; a small one finds its room at
  // once, and cutting a reservation back would wait on the file system
  const bool reserved = leads || (set->source.length() >= OutputStream::THREADED_FROM &&
                                  platform::reserveFileSpace(out.file, set->source.length()));

  // the rows of a cross-reference stream are compressed while the objects are written
  XrefRowStream rows;
  if (asStream) startXrefRows(*set, &rows);

  out.sourceEnd = set->source.end();
  if (set->source.block.isMapped()) out.mappedSource = set->source.begin();
  if (leads) out.followLead(lead);
  out.writeSource(headerStart, static_cast<size_t>(header - headerStart));
  ConsoleProgress progress;
  HeldObjects held;
  ScanMemo memo;
  if (asStream) ahead.start(set->source, set->xref, highest);
  for (int64_t i = 1; i <= highest; ++i) {
    // past the cut of a source cut short every byte reads as zero
    if (platform::mappedFileCutSeen()) return STATUS_CANT_READ;
    if (const ChunkOutput* made = memo.unclosedString ? nullptr : ahead.writtenAhead(i)) {
      const int status = writeChunkAhead(set, *made, &out, offsets.data(), &progress);
      if (status != STATUS_COMPLETED) return status;
      i = made->last;
      continue;
    }
    // the objects a few numbers on are fetched into the cache meanwhile
    if (i + OBJECT_PREFETCH_DISTANCE <= highest) prefetchObject(set->source, set->xref, i + OBJECT_PREFETCH_DISTANCE);
    if (stopRequestedAt(i, 1, highest)) return STATUS_BREAK;
    if (displayFlag) progress.before(i, highest);
    const XrefEntry& entry = set->xref.entries[i];
    if (entry.kind == XREF_IN_USE && entry.offset >= 0) {
      if (i == set->info.rewritten) {
        offsets[i] = out.position;
        uint32_t generation;
        if (objectHeaderAt(image, set->source.end(), entry.offset, i, &generation) && generation <= LARGEST_GENERATION)
          set->xref.entries[i].generation = generation;
        if (!writeInfoObject(*set, i, entry.generation, &out)) return STATUS_ERROR;
      } else if (isRewrittenStream(streams, i) && (objectHeaderAt(image, set->source.end(), entry.offset, i) ||
                                                    findHeaderNear(image, set->source.end(), entry.offset, i,
                                                                   &held.headers) >= 0)) {
        const ByteBuffer* stream = preparer.take(i);
        if (!stream) return STATUS_ERROR;
        offsets[i] = out.position;
        out.write(stream->data(), stream->used());
        preparer.done();
      } else {
        int status = writeObject(set, i, entry.offset, &out, offsets.data(), &held, &memo, &ahead);
        if (status != STATUS_COMPLETED) return status;
      }
      if (out.position > LARGEST_OFFSET) return STATUS_ERROR;
    } else if (entry.kind == XREF_COMPRESSED) {
      // stays in its object stream, which is written anew when the object changes; an object
      // stream that can't be (its members out of order) lets the object go as one of its own
      if (changesInsideStream(streams, i)) {
        if (pageTurns(*set, i)) notifyProgress(NOTIFY_MARK, i, highest);
      } else if (i == set->info.rewritten) {
        offsets[i] = out.position;
        if (!writeInfoObject(*set, i, 0, &out)) return STATUS_ERROR;
      } else if (objectIsEdited(*set, i)) {
        ByteBuffer page;
        if (!plainObjectBytes(*set, i, &page)) return STATUS_ERROR;
        offsets[i] = out.position;
        out.write(page.data(), page.used());
        if (pageTurns(*set, i)) notifyProgress(NOTIFY_MARK, i, highest);
      }
    }
    if (asStream) noteObjectWritten(*set, offsets.data(), i, &rows);
    notifyProgress(NOTIFY_PROGRESS, i, highest);
  }
  // the copies of pages that the tree repeats, after every object of the source
  for (int64_t i = highest + 1; i <= highest + set->pageCopyCount; ++i) {
    ByteBuffer copy;
    if (!plainObjectBytes(*set, i, &copy)) return STATUS_ERROR;
    offsets[i] = out.position;
    out.write(copy.data(), copy.used());
    if (out.position > LARGEST_OFFSET) return STATUS_ERROR;
  }
  if (set->info.fresh) {
    const int64_t fresh = freshInfoNumber(*set);
    offsets[fresh] = out.position;
    if (!writeInfoObject(*set, fresh, 0, &out)) return STATUS_ERROR;
    if (asStream) noteObjectWritten(*set, offsets.data(), fresh, &rows);
  }
  if (platform::mappedFileCutSeen()) return STATUS_CANT_READ;
  // the trailer's references name the generations that the table now gives
  const TrailerRefs& refs = set->trailer;
  if (refs.rootNumber > 0 && refs.rootNumber <= highest && offsets[refs.rootNumber] > 0)
    set->trailer.rootGeneration = set->xref.entries[refs.rootNumber].generation;
  if (refs.infoNumber > 0 && refs.infoNumber <= highest && offsets[refs.infoNumber] > 0)
    set->trailer.infoGeneration = set->xref.entries[refs.infoNumber].generation;
  int64_t xrefPosition = out.position;
  if (asStream) {
    ByteBuffer tail;
    if (!xrefStreamTail(*set, offsets.data(), xrefPosition, &rows, &tail)) return STATUS_ERROR;
    out.write(tail.data(), tail.used());
  } else {
    if (!writeTableAndTrailer(*set, offsets.data(), xrefPosition, &out)) return STATUS_ERROR;
  }
  out.flush();
  if (out.failed) return STATUS_CANT_WRITE;
  // a longer source leaves room reserved past the output's end
  if (reserved && !platform::releaseUnusedSpace(out.file, out.position)) return STATUS_CANT_WRITE;
  // the source was cut short by another program while it was read
  if (platform::mappedFileWasCut()) return STATUS_CANT_READ;
  // Ctrl+C while the last bytes went out (the stop file's polls stay as they were)
  if (platform::breakRequested()) return STATUS_BREAK;
  // replacing the source itself: on disk before the old file goes, whatever comes after "Completed"
  Placing placing{&out, outputPath, set->sourcePath && platform::sameFile(set->sourcePath, outputPath)};
  // a batch that keeps the placing puts the output in place in its turn, this file's memory gone by then
  if (outputTurnKeeps()) {
    if (KeptOutput* kept = keepOutput(&out, outputPath, placing.replacesSource)) {
      keepOutputForTurn(placeKeptOutput, dropKeptOutput, kept);
      return STATUS_COMPLETED;
    }
  }
  // a batch rotated side by side puts the outputs in place in its order
  const int placed = placeOutputInTurn(placeOutput, &placing);
  if (placed == OUTPUT_TURN_REFUSED) return STATUS_BREAK;
  return placed ? STATUS_COMPLETED : STATUS_CANT_WRITE;
}
