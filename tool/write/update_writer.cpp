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
#include "tool/pdfread/xref_stream.h"
#include "tool/workset/object_edits.h"
#include "tool/write/document_id.h"
#include "tool/write/edited_bytes.h"
#include "tool/write/info_dictionary.h"

namespace {

constexpr size_t TEMPORARY_NAME_ROOM = 64;
constexpr int64_t LARGEST_OFFSET = 9999999999LL;  // ten digits in a table entry
constexpr uint32_t LARGEST_GENERATION = 99999;    // five digits

// One object of the update: its number, where it starts in the output, its generation.
struct UpdateEntry {
  int64_t number;
  int64_t offset;
  uint32_t generation;
};

struct Update {
  const WorkingSet* set;
  int64_t base;  // the source's length: the update's first byte in the output
  ByteBuffer bytes;
  Array<UpdateEntry> entries;
  size_t count = 0;
  bool ok = true;

  Update(const WorkingSet* owner, int64_t start) : set(owner), base(start) {}
  int64_t position() const { return base + static_cast<int64_t>(bytes.used()); }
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

// The objects of the update in ascending number: 0, or 10, or 100.
int appendObjects(WorkingSet* set, Update* update) {
  const int64_t highest = set->highestObject;
  for (int64_t i = 1; i <= highest; ++i) {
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

// The source's bytes in the new file, then the update, the whole put in
// place as the full writer puts its output.
int writeNewFile(WorkingSet* set, const char* outputPath, const ByteBuffer& update, UpdateTarget* target) {
  if (target->status < 0) beginUpdateTarget(*set, outputPath, target);
  if (target->status != STATUS_COMPLETED) return target->status;
  if (platform::mappedFileWasCut()) return STATUS_CANT_READ;
  const int64_t length = set->source.length();
  // the update goes after the source's end while the copy fills the place before it
  if (!platform::writeBytesAt(target->file, length, update.data(), static_cast<int64_t>(update.used())))
    return STATUS_CANT_WRITE;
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
int appendInPlace(const WorkingSet& set, const char* outputPath, const ByteBuffer& update) {
  if (!platform::outputPlaceIsWritable(outputPath)) return STATUS_CANT_WRITE;
  if (platform::mappedFileWasCut()) return STATUS_CANT_READ;
  if (stopRequested()) return STATUS_BREAK;
  platform::AppendResult result = platform::appendToFile(outputPath, set.source.length(), update.data(), update.used());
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
  if (target->source.isOpen()) platform::startFileCopy(&target->copy, target->source, target->file, set.source.length());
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

  int status = appendObjects(set, &update);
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

  const bool inPlace = set->sourcePath && platform::sameFile(set->sourcePath, outputPath);
  if (inPlace) return appendInPlace(*set, outputPath, update.bytes);
  UpdateTarget own;
  return writeNewFile(set, outputPath, update.bytes, target ? target : &own);
}
