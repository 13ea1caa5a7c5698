#include "tool/write/update_writer.h"

#include <cstdio>
#include <cstring>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/link/frontend_link.h"
#include "tool/link/output_turn.h"
#include "tool/link/run_flags.h"
#include "tool/link/stop_poll.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/pdfread/table_entry.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/xref_stream.h"
#include "tool/workset/object_edits.h"
#include "tool/crypt/security_handler.h"
#include "tool/write/document_id.h"
#include "tool/write/edited_bytes.h"
#include "tool/write/info_dictionary.h"

namespace {

constexpr size_t TEMPORARY_NAME_ROOM = 64;
constexpr int64_t LARGEST_OFFSET = 9999999999LL;  // ten digits in a table entry
constexpr uint32_t LARGEST_GENERATION = 99999;    // five digits
// a smaller copy's room is found as fast as a reservation is made
constexpr int64_t RESERVED_FROM = int64_t(2) << 20;

// One object of the update: its number, where it starts in the output, its generation.
struct UpdateEntry {
  int64_t number;
  int64_t offset;
  uint32_t generation;
};

// Bytes of the update that stay where they were made: they come out before
// the update's own bytes from at on.
struct HeldBytes {
  size_t at;
  const uint8_t* bytes;
  size_t length;
};

struct Update {
  const WorkingSet* set;
  int64_t base;  // the source's length: the update's first byte in the output
  ByteBuffer bytes;
  Array<UpdateEntry> entries;
  size_t count = 0;
  Array<HeldBytes> held;
  size_t heldCount = 0;
  int64_t heldLength = 0;
  bool ok = true;

  Update(const WorkingSet* owner, int64_t start) : set(owner), base(start) {}
  int64_t position() const { return base + static_cast<int64_t>(bytes.used()) + heldLength; }
  void hold(const uint8_t* from, size_t length) {
    if (length == 0) return;
    if (heldCount < held.count()) held[heldCount++] = HeldBytes{bytes.used(), from, length};
    else ok = false;
    heldLength += static_cast<int64_t>(length);
  }
  void text(const char* value) { ok = ok && bytes.appendText(value); }
  void append(const void* value, size_t length) { ok = ok && bytes.append(value, length); }
  void begin(int64_t number, uint32_t generation) {
    if (count < entries.count()) entries[count++] = UpdateEntry{number, position(), generation};
    else ok = false;
  }
};

// The offset of the source's newest cross-reference section, found as the
// reader finds it; -1 without one.
int64_t newestSectionOffset(const SourceImage& image) {
  const uint8_t* cursor = image.end();
  if (!findLastKeyword(image.begin(), cursor, "%%EOF") || !findLastKeyword(image.begin(), cursor, "startxref"))
    return -1;
  cursor += 9;
  int64_t offset = readNumber(cursor, image.end());
  lastStatus = 0;
  if (offset < 0 || offset >= image.length()) return -1;
  // /Prev names the section's own first byte, not the blanks before it
  const uint8_t* section = image.begin() + offset;
  if (skipSpaceAndComments(section, image.end()) < 0) return -1;
  return section - image.begin();
}

// The end of a value that may be a reference "n g R", taken whole.
const uint8_t* wholeValueEnd(const uint8_t* value, const uint8_t* end) {
  const uint8_t* after = skipValue(value, end);
  int64_t number, generation;
  if (after && readReferenceValue(value, end, &number, &generation)) {
    after = skipValue(nextSignificant(after, end), end);
    after = after ? skipValue(nextSignificant(after, end), end) : nullptr;
  }
  return after;
}

bool isName(const uint8_t* name, const uint8_t* nameEnd, const char* key) {
  size_t length = std::strlen(key);
  return static_cast<size_t>(nameEnd - name) == length && std::memcmp(name, key, length) == 0;
}

// The keys the update's trailer says anew (an encrypted file's /Encrypt and
// /ID as the source has them), or that belong to a section's own stream
// rather than to the document.
bool writtenAnew(const uint8_t* name, const uint8_t* nameEnd) {
  static const char* const KEYS[] = {"/Size",   "/Prev",   "/Root",   "/Info", "/ID",         "/XRefStm",
                                     "/Type",   "/W",      "/Index",  "/Length", "/Filter",   "/DecodeParms",
                                     "/DL",     "/F",      "/FFilter", "/FDecodeParms", "/Encrypt"};
  for (const char* key : KEYS)
    if (isName(name, nameEnd, key)) return true;
  return false;
}

// Every other entry of the source's newest trailer, as it stands, each after
// a space: an update's trailer carries the previous one's entries.
void appendKeptTrailerEntries(const WorkingSet& set, Update* update) {
  const TrailerRefs& refs = set.trailer;
  if (refs.trailerFrom < 0 || refs.trailerTo > set.source.length()) return;
  const uint8_t* p = set.source.begin() + refs.trailerFrom;
  const uint8_t* to = set.source.begin() + refs.trailerTo;
  for (;;) {
    p = nextSignificant(p, to);
    if (p >= to || *p != '/') return;
    const uint8_t* name = p++;
    while (p < to && !isWhiteSpace(*p) && !isDelimiter(*p)) ++p;
    const uint8_t* nameEnd = p;
    const uint8_t* value = nextSignificant(p, to);
    const uint8_t* after = value < to ? wholeValueEnd(value, to) : nullptr;
    if (!after || after > to) return;
    if (!writtenAnew(name, nameEnd)) {
      update->text(" ");
      update->append(name, static_cast<size_t>(after - name));
    }
    p = after;
  }
}

// The /Size of the source's newest trailer, or 0.
int64_t sourceSize(const WorkingSet& set) {
  const TrailerRefs& refs = set.trailer;
  if (refs.trailerFrom < 0 || refs.trailerTo > set.source.length()) return 0;
  const uint8_t* to = set.source.begin() + refs.trailerTo;
  int64_t size = 0;
  if (!readIntegerValue(dictionaryValue(set.source.begin() + refs.trailerFrom, to, "/Size"), to, &size) || size < 0)
    return 0;
  return size;
}

// " /Root ... /Info ... /Prev ... /ID [...]" and the kept entries.
void appendTrailerEntries(const WorkingSet& set, int64_t prevOffset, int64_t xrefPosition, Update* update) {
  char text[160];
  int length = std::snprintf(text, sizeof text, " /Root %lld %lld R", static_cast<long long>(set.trailer.rootNumber),
                             static_cast<long long>(set.trailer.rootGeneration < 0 ? 0 : set.trailer.rootGeneration));
  int64_t number, generation;
  if (outputInfoReference(set, &number, &generation))
    length += std::snprintf(text + length, sizeof text - size_t(length), " /Info %lld %lld R",
                            static_cast<long long>(number), static_cast<long long>(generation));
  length += std::snprintf(text + length, sizeof text - size_t(length), " /Prev %lld", static_cast<long long>(prevOffset));
  update->append(text, static_cast<size_t>(length));
  ByteBuffer id;
  if (!appendDocumentId(set, xrefPosition, &id)) update->ok = false;
  if (id.used()) {
    update->text(" ");
    update->append(id.data(), id.used());
  }
  appendKeptTrailerEntries(set, update);
}

// The classic section: one subsection per run of numbers, then the trailer.
void appendTable(const WorkingSet& set, int64_t size, int64_t prevOffset, Update* update) {
  const int64_t xrefPosition = update->position();
  update->text("xref\n");
  char text[64];
  for (size_t i = 0; i < update->count;) {
    size_t j = i + 1;
    while (j < update->count && update->entries[j].number == update->entries[j - 1].number + 1) ++j;
    int length = std::snprintf(text, sizeof text, "%lld %lld\n", static_cast<long long>(update->entries[i].number),
                               static_cast<long long>(j - i));
    update->append(text, static_cast<size_t>(length));
    for (; i < j; ++i) {
      char line[TABLE_ENTRY_LENGTH];
      formatTableEntry(line, update->entries[i].offset, update->entries[i].generation, 'n');
      update->append(line, sizeof line);
    }
  }
  int length = std::snprintf(text, sizeof text, "trailer\n<< /Size %lld", static_cast<long long>(size));
  update->append(text, static_cast<size_t>(length));
  appendTrailerEntries(set, prevOffset, xrefPosition, update);
  length = std::snprintf(text, sizeof text, " >>\nstartxref\n%lld\n%%%%EOF\n", static_cast<long long>(xrefPosition));
  update->append(text, static_cast<size_t>(length));
}

// The cross-reference stream, object streamNumber, listing the update's objects and itself.
void appendXrefStream(const WorkingSet& set, int64_t streamNumber, int64_t prevOffset, Update* update) {
  const int64_t xrefPosition = update->position();
  Array<XrefStreamRow> rows;
  if (!rows.allocate(update->count + 1)) {
    update->ok = false;
    return;
  }
  for (size_t i = 0; i < update->count; ++i) {
    const UpdateEntry& entry = update->entries[i];
    rows[i] = XrefStreamRow{entry.number, 1, static_cast<uint64_t>(entry.offset), entry.generation};
  }
  rows[update->count] = XrefStreamRow{streamNumber, 1, static_cast<uint64_t>(xrefPosition), 0};
  Update entries{&set, 0};
  if (!entries.bytes.allocate(256)) {
    update->ok = false;
    return;
  }
  appendTrailerEntries(set, prevOffset, xrefPosition, &entries);
  entries.append("", 1);
  if (!entries.ok ||
      !appendXrefStreamObject(streamNumber, streamNumber + 1, rows.data(), rows.count(),
                              reinterpret_cast<const char*>(entries.bytes.data()), true, &update->bytes)) {
    update->ok = false;
    return;
  }
  char text[64];
  int length = std::snprintf(text, sizeof text, "startxref\n%lld\n%%%%EOF\n", static_cast<long long>(xrefPosition));
  update->append(text, static_cast<size_t>(length));
}

// The generation an object keeps in the update: as listed, 0 for one that leaves an object stream.
uint32_t keptGeneration(const WorkingSet& set, int64_t number) {
  if (number > set.highestObject) return 0;
  const XrefEntry& entry = set.xref.entries[static_cast<size_t>(number)];
  return entry.kind == XREF_IN_USE ? entry.generation : 0;
}

void appendInfoObject(const WorkingSet& set, int64_t number, Update* update) {
  const uint32_t generation = keptGeneration(set, number);
  update->begin(number, generation);
  if (!appendInfoObject(set, number, generation, &update->bytes)) update->ok = false;
}

// An update of this many turned objects is built by several threads, each a
// run of numbers: 50,000 pages take 15 ms on one.
constexpr size_t PIECES_FROM = 4096;
constexpr size_t PIECE_COUNT = 32;
constexpr int PIECE_WORKERS = 8;

// The update's objects of the numbers [first, last), as if the update began at 0.
struct UpdatePiece {
  int64_t first = 0;
  int64_t last = 0;
  Update part{nullptr, 0};
  // where the information dictionary goes when its number is one of the piece's
  size_t infoBytes = 0;
  size_t infoEntries = 0;
  size_t edited = 0;
  bool failed = false;
};

struct UpdatePieces {
  const WorkingSet* set;
  UpdatePiece pieces[PIECE_COUNT];
};

void buildPiece(void* context, size_t k) {
  UpdatePieces* all = static_cast<UpdatePieces*>(context);
  const WorkingSet& set = *all->set;
  UpdatePiece& piece = all->pieces[k];
  for (int64_t i = piece.first; i < piece.last && !piece.failed; ++i) {
    if (i == set.info.rewritten) {
      piece.infoBytes = piece.part.bytes.used();
      piece.infoEntries = piece.part.count;
    } else if (objectIsEdited(set, i)) {
      const uint32_t generation = keptGeneration(set, i);
      piece.part.begin(i, generation);
      piece.failed = generation > LARGEST_GENERATION || !plainObjectBytes(set, i, &piece.part.bytes, generation) ||
                     !piece.part.ok;
    }
  }
}

// Whether the pieces can build the update side by side, each piece's count
// of edited objects (copies aside) set: not when a front end follows the
// objects one by one, nor when an encrypted file's strings are enciphered
// anew, nor when an object stream not decoded yet would be decoded by
// whichever thread met it first.
bool countPieces(const WorkingSet& set, UpdatePieces* all, size_t* edited) {
  if (frontEndWindow != 0 || stringsEncrypted(set.security)) return false;
  *edited = 0;
  size_t k = 0;
  for (int64_t i = 1; i <= set.highestObject; ++i) {
    if (i == set.info.rewritten || !objectIsEdited(set, i)) continue;
    if (isCompressedObject(set.xref, i) && !objectBufferBase(set.source, set.xref, i)) return false;
    while (i >= all->pieces[k].last) ++k;
    ++all->pieces[k].edited;
    ++*edited;
  }
  return true;
}

// The pieces one after the other into the update, held where they are, the
// information dictionary in its place: false when a piece failed (the caller
// builds the update again in turn, which meets the failure itself).
bool joinPieces(WorkingSet* set, UpdatePieces* all, Update* update) {
  for (const UpdatePiece& piece : all->pieces)
    if (piece.failed) return false;
  if (!update->held.allocate(2 * PIECE_COUNT)) return false;
  for (UpdatePiece& piece : all->pieces) {
    const bool holdsInfo = set->info.rewritten >= piece.first && set->info.rewritten < piece.last;
    const size_t split = holdsInfo ? piece.infoEntries : piece.part.count;
    const size_t splitBytes = holdsInfo ? piece.infoBytes : piece.part.bytes.used();
    for (int half = 0; half < 2; ++half) {
      const size_t from = half ? split : 0, to = half ? piece.part.count : split;
      const int64_t shift = update->position() - (half ? static_cast<int64_t>(splitBytes) : 0);
      for (size_t e = from; e < to; ++e) {
        const UpdateEntry& entry = piece.part.entries[e];
        update->begin(entry.number, entry.generation);
        if (update->ok) update->entries[update->count - 1].offset = entry.offset + shift;
      }
      const size_t byteFrom = half ? splitBytes : 0, byteTo = half ? piece.part.bytes.used() : splitBytes;
      update->hold(piece.part.bytes.data() + byteFrom, byteTo - byteFrom);
      if (!half && holdsInfo) appendInfoObject(*set, set->info.rewritten, update);
    }
    if (!update->ok) return false;
  }
  return true;
}

// The objects of a large update built side by side into pieces, which stay
// alive as long as the update: 0, 10, or -1 when they are to be built in turn.
int appendObjectsInPieces(WorkingSet* set, Update* update, UpdatePieces* all) {
  all->set = set;
  const int64_t highest = set->highestObject;
  for (size_t k = 0; k < PIECE_COUNT; ++k) {
    all->pieces[k].first = 1 + highest * static_cast<int64_t>(k) / static_cast<int64_t>(PIECE_COUNT);
    all->pieces[k].last = 1 + highest * static_cast<int64_t>(k + 1) / static_cast<int64_t>(PIECE_COUNT);
  }
  size_t edited = 0;
  if (highest < static_cast<int64_t>(PIECES_FROM) || !countPieces(*set, all, &edited) || edited < PIECES_FROM)
    return -1;
  if (stopRequested()) return STATUS_BREAK;
  for (UpdatePiece& piece : all->pieces) {
    if (piece.edited && !piece.part.entries.allocate(piece.edited)) return -1;
  }
  platform::runParallel(PIECE_COUNT, PIECE_WORKERS, buildPiece, all);
  if (stopRequested()) return STATUS_BREAK;
  const size_t used = update->bytes.used(), count = update->count;
  if (joinPieces(set, all, update)) return STATUS_COMPLETED;
  update->bytes.clear();
  update->bytes.advance(used);
  update->count = count;
  update->heldCount = 0;
  update->heldLength = 0;
  update->ok = true;
  return -1;
}

// The objects of the update in ascending number: 0, or 10, or 100.
int appendObjects(WorkingSet* set, Update* update, UpdatePieces* pieces) {
  const int64_t highest = set->highestObject;
  const int inPieces = appendObjectsInPieces(set, update, pieces);
  if (inPieces == STATUS_BREAK) return inPieces;
  for (int64_t i = inPieces == STATUS_COMPLETED ? highest + 1 : 1; i <= highest; ++i) {
    if (stopRequestedAt(i, 1, highest)) return STATUS_BREAK;
    if (i == set->info.rewritten) {
      appendInfoObject(*set, i, update);
    } else if (objectIsEdited(*set, i)) {
      const uint32_t generation = keptGeneration(*set, i);
      if (generation > LARGEST_GENERATION) return STATUS_ERROR;
      update->begin(i, generation);
      if (!plainObjectBytes(*set, i, &update->bytes, generation)) return STATUS_ERROR;
      if (pageTurns(*set, i) && frontEndWindow != 0)
        notifyFrontEnd(NOTIFY_MARK, static_cast<int32_t>(5 + 95 * i / highest));
    }
    if (!update->ok) return STATUS_ERROR;
  }
  for (int64_t i = highest + 1; i <= highest + set->pageCopyCount; ++i) {
    update->begin(i, 0);
    if (!plainObjectBytes(*set, i, &update->bytes)) return STATUS_ERROR;
  }
  if (set->info.fresh) appendInfoObject(*set, freshInfoNumber(*set), update);
  return update->ok ? STATUS_COMPLETED : STATUS_ERROR;
}

struct UpdatePlacing {
  UpdateTarget* target;
  const char* outputPath;
};

bool placeUpdate(void* context) {
  UpdatePlacing* placing = static_cast<UpdatePlacing*>(context);
  char* tempPath = reinterpret_cast<char*>(placing->target->tempPath.data());
  return platform::commitTemporary(&placing->target->file, tempPath, placing->outputPath, false);
}

// The update's bytes in order, its own and those held: the count of spans.
size_t updateSpans(Update& update, platform::WriteSpan* spans) {
  size_t count = 0, own = 0;
  for (size_t k = 0; k <= update.heldCount; ++k) {
    const size_t to = k < update.heldCount ? update.held[k].at : update.bytes.used();
    if (to > own) spans[count++] = platform::WriteSpan{update.bytes.data() + own, to - own};
    own = to;
    if (k < update.heldCount) spans[count++] = platform::WriteSpan{update.held[k].bytes, update.held[k].length};
  }
  return count;
}

// The source's bytes in the new file, then the update, the whole put in
// place as the full writer puts its output.
int writeNewFile(WorkingSet* set, const char* outputPath, const platform::WriteSpan* update, size_t spanCount,
                 UpdateTarget* target) {
  if (target->status < 0) beginUpdateTarget(*set, outputPath, target);
  if (target->status != STATUS_COMPLETED) return target->status;
  if (platform::mappedFileWasCut()) return STATUS_CANT_READ;
  const int64_t length = set->source.length();
  // the update goes after the source's end while the copy fills the place before it
  int64_t at = length;
  for (size_t k = 0; k < spanCount; at += static_cast<int64_t>(update[k++].length)) {
    if (!platform::writeBytesAt(target->file, at, update[k].bytes, static_cast<int64_t>(update[k].length)))
      return STATUS_CANT_WRITE;
  }
  bool copied;
  if (target->source.isOpen()) {
    // the image is done with: it goes while the copy runs on, not after it
    set->source.block.release();
    copied = platform::finishFileCopy(&target->copy);
    if (!copied && platform::fileLength(target->source) != length) return STATUS_CANT_READ;
  } else {
    copied = platform::writeBytesAt(target->file, 0, set->source.begin(), length);
  }
  platform::closeFile(&target->source);
  if (!copied) return STATUS_CANT_WRITE;
  if (platform::breakRequested()) return STATUS_BREAK;
  // a batch rotated side by side puts the outputs in place in its order
  UpdatePlacing placing{target, outputPath};
  const int placed = placeOutputInTurn(placeUpdate, &placing);
  if (placed == OUTPUT_TURN_REFUSED) return STATUS_BREAK;
  return placed ? STATUS_COMPLETED : STATUS_CANT_WRITE;
}

// The update appended to the source itself.
int appendInPlace(const WorkingSet& set, const char* outputPath, const platform::WriteSpan* update, size_t spanCount) {
  if (!platform::outputPlaceIsWritable(outputPath)) return STATUS_CANT_WRITE;
  if (platform::mappedFileWasCut()) return STATUS_CANT_READ;
  if (stopRequested()) return STATUS_BREAK;
  platform::AppendResult result = platform::appendToFile(outputPath, set.source.length(), update, spanCount);
  if (result == platform::APPEND_CHANGED) return STATUS_CANT_READ;
  return result == platform::APPEND_DONE ? STATUS_COMPLETED : STATUS_CANT_WRITE;
}

}  // namespace

void UpdateTarget::dropUpdateTarget(UpdateTarget* target) {
  if (target->status < 0) return;
  platform::cancelFileCopy(&target->copy);
  platform::closeFile(&target->source);
  platform::closeFile(&target->file);
  char* tempPath = reinterpret_cast<char*>(target->tempPath.data());
  if (tempPath && tempPath[0]) platform::deleteFile(tempPath);
  target->status = -1;
}

void abandonUpdateTarget(UpdateTarget* target) {
  if (target->status == STATUS_COMPLETED) platform::stopFileCopySoon(&target->copy);
}

void beginUpdateTarget(const WorkingSet& set, const char* outputPath, UpdateTarget* target) {
  UpdateTarget::dropUpdateTarget(target);
  size_t pathLength = std::strlen(outputPath);
  target->status = STATUS_ERROR;
  if (!fitsPathLimit(outputPath, pathLength) || !target->tempPath.allocate(pathLength + TEMPORARY_NAME_ROOM)) return;
  target->status = STATUS_CANT_WRITE;
  if (!platform::outputPlaceIsWritable(outputPath)) return;
  char* tempPath = reinterpret_cast<char*>(target->tempPath.data());
  tempPath[0] = 0;
  if (!platform::createTemporaryBeside(outputPath, tempPath, target->tempPath.size(), &target->file)) return;
  // the file read is copied by the system only while it is what was read; else from the image
  if (set.sourcePath && platform::openForReading(set.sourcePath, &target->source) &&
      platform::fileLength(target->source) != set.source.length())
    platform::closeFile(&target->source);
  // without the file to copy from, the image is written at the end
  if (target->source.isOpen()) {
    // room found once makes the copy a fifth faster; the update follows the reserved bytes, so none is left over
    if (set.source.length() >= RESERVED_FROM) platform::reserveFileSpace(target->file, set.source.length());
    platform::startFileCopy(&target->copy, target->source, target->file, set.source.length());
  }
  target->status = STATUS_COMPLETED;
}

int writeUpdate(WorkingSet* set, const char* outputPath, UpdateTarget* target) {
  const int64_t highest = set->highestObject;
  if (highest < 1 || static_cast<size_t>(highest) >= set->xref.entries.count()) return STATUS_ERROR;
  const int64_t prevOffset = newestSectionOffset(set->source);
  if (prevOffset < 0) return STATUS_ERROR;
  planInfoDictionary(set);

  Update update{set, set->source.length()};
  size_t objects = 2 + static_cast<size_t>(set->pageCopyCount);
  for (int64_t i = 1; i <= highest; ++i)
    if (objectIsEdited(*set, i)) ++objects;
  if (!update.bytes.allocate(64 * 1024) || !update.entries.allocate(objects)) return STATUS_ERROR;
  // the source's last line ends before the update's first begins
  const uint8_t last = set->source.length() > 0 ? set->source.end()[-1] : '\n';
  if (last != '\n' && last != '\r') update.text("\n");

  UpdatePieces pieces;
  int status = appendObjects(set, &update, &pieces);
  if (status != STATUS_COMPLETED) return status;
  if (platform::mappedFileCutSeen()) return STATUS_CANT_READ;

  const int64_t size = sourceSize(*set) > outputHighestObject(*set) + 1 ? sourceSize(*set)
                                                                         : outputHighestObject(*set) + 1;
  // the section takes the form of the source's newest one: a stream after a
  // stream, a table after a table (also a hybrid one's: the update holds no
  // compressed object, and the older section's /XRefStm stays in the chain)
  if (set->xref.fromStreams) {
    appendXrefStream(*set, size, prevOffset, &update);
  } else {
    if (update.position() > LARGEST_OFFSET) return STATUS_ERROR;
    appendTable(*set, size, prevOffset, &update);
  }
  if (!update.ok) return STATUS_ERROR;
  if (displayFlag) {
    platform::consoleWrite("**********\n", 11);
    platform::consoleFlush();
  }
  notifyFrontEnd(NOTIFY_PROGRESS, 100);

  Array<platform::WriteSpan> spans;
  if (!spans.allocate(2 * update.heldCount + 1)) return STATUS_ERROR;
  const size_t spanCount = updateSpans(update, spans.data());
  const bool inPlace = set->sourcePath && platform::sameFile(set->sourcePath, outputPath);
  if (inPlace) return appendInPlace(*set, outputPath, spans.data(), spanCount);
  UpdateTarget own;
  return writeNewFile(set, outputPath, spans.data(), spanCount, target ? target : &own);
}
