#include "tool/driver/batch_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/driver/messages.h"
#include "tool/driver/failure_reason.h"
#include "tool/driver/name_pattern.h"
#include "tool/link/file_note.h"
#include "tool/driver/page_warnings.h"
#include "tool/driver/side_by_side.h"
#include "tool/driver/standard_streams.h"
#include "tool/link/frontend_link.h"
#include "tool/link/output_turn.h"
#include "tool/link/run_flags.h"
#include "tool/pdfread/declared_size.h"

namespace {

const size_t kDefaultCutAbove = 253;
const size_t kDefaultCutTo = 252;
const char kDefaultSuffix[] = "-r.pdf";

// One match: its full path in a block of its own; a match whose full path is
// too long for the platform holds its name alone and is marked, so that its
// file ends with STATUS_ERROR. A match whose output must not be written (it
// would replace another source of the run, the source itself by a pattern,
// or an output of the run) holds the reason, and its file ends with
// STATUS_CANT_WRITE.
struct SourceEntry {
  char* path;
  uint8_t tooLong;
  uint8_t refusal;  // a Reason, REASON_NONE when the output may be written
  int64_t length;   // as the run began, -1 not known
  size_t nameAt;    // where the name part starts in path, for the name order
  int64_t declaredObjects;  // the file's /Size as its last bytes give it, 0 not known
};

// The matches of the source name in name order.
struct SourceList {
  Array<SourceEntry> entries;
  size_t stored = 0;

  ~SourceList() {
    for (size_t i = 0; i < stored; ++i) platform::releaseBlock(entries[i].path);
  }
};

struct FillContext {
  SourceList* list;
  const char* sourceName;
  size_t folderLength;
  bool noMemory;
};

bool countMatch(void* context, const char*) {
  ++*static_cast<long*>(context);
  return true;
}

// One entry: the full path of the source name's folder part and the match's
// name, in a block of its own size.
bool storeMatch(void* context, const char* name) {
  FillContext* fill = static_cast<FillContext*>(context);
  SourceList* list = fill->list;
  if (list->stored + 1 >= list->entries.count()) return false;
  char joined[2 * kPathBufferSize];
  char full[kPathBufferSize];
  size_t nameLength = std::strlen(name);
  const char* text = full;
  bool fits = fill->folderLength + nameLength < sizeof joined;
  if (fits) {
    std::memcpy(joined, fill->sourceName, fill->folderLength);
    std::memcpy(joined + fill->folderLength, name, nameLength + 1);
    long fullLength = platform::fullPathName(joined, full, sizeof full);
    fits = fullLength >= 0 && fitsPathLimit(full, static_cast<size_t>(fullLength));
  }
  if (!fits) text = name;
  size_t size = std::strlen(text) + 1;
  char* path = static_cast<char*>(platform::allocateBlock(size));
  if (!path) {
    fill->noMemory = true;
    return false;
  }
  std::memcpy(path, text, size);
  list->entries[list->stored++] =
      SourceEntry{path, static_cast<uint8_t>(fits ? 0 : 1), REASON_NONE, -1, namePartStart(path), 0};
  return true;
}

// Byte order of the names, so that every system processes a wildcard's
// matches in the same order, whatever order its directory lists them in.
bool comesBefore(const SourceEntry& a, const SourceEntry& b) {
  return std::strcmp(a.path + a.nameAt, b.path + b.nameAt) < 0;
}

// Counting, the list's table, filling and the name order. Answers a status code.
int buildSourceList(const char* sourceName, SourceList* list, int* runStatus) {
  long matches = 0;
  platform::searchDirectory(sourceName, countMatch, &matches);
  if (matches == 0) {
    *runStatus = STATUS_NO_SOURCE;
    return STATUS_COMPLETED;
  }
  size_t n = static_cast<size_t>(matches);
  if (!list->entries.allocate(n + 1, SourceEntry{nullptr, 0, REASON_NONE, -1, 0, 0})) return STATUS_ERROR;
  FillContext fill{list, sourceName, namePartStart(sourceName), false};
  platform::searchDirectory(sourceName, storeMatch, &fill);
  if (fill.noMemory) return STATUS_ERROR;
  std::sort(list->entries.data(), list->entries.data() + list->stored, comesBefore);
  return STATUS_COMPLETED;
}

bool sameFile(const platform::FileIdentity& a, const platform::FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

bool identityBefore(const platform::FileIdentity& a, const platform::FileIdentity& b) {
  return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
}

// prefix (prefixLength bytes, kept whole) + name; the last four characters
// removed, cut to 252 when longer than 253 (characters or bytes, as the
// platform's path limit counts), then "-r.pdf".
int defaultName(const char* prefix, size_t prefixLength, const char* name, char* out, size_t outSize) {
  char joined[2 * kPathBufferSize];
  size_t nameLength = std::strlen(name);
  if (prefixLength + nameLength >= sizeof joined) return STATUS_ERROR;
  std::memcpy(joined, prefix, prefixLength);
  std::memcpy(joined + prefixLength, name, nameLength + 1);
  size_t length = prefixLength + nameLength;
  length -= nameLength < 4 ? nameLength : 4;
  if (pathLimitLength(joined, length) > kDefaultCutAbove) {
    // a cut that reaches the folder would put the file somewhere else
    length = pathLimitPrefix(joined, length, kDefaultCutTo);
    if (length <= prefixLength) return STATUS_ERROR;
  }
  size_t total = length + sizeof kDefaultSuffix - 1;
  if (total + 1 > outSize) return STATUS_ERROR;
  std::memcpy(out, joined, length);
  std::memcpy(out + length, kDefaultSuffix, sizeof kDefaultSuffix);
  return fitsPathLimit(out, total) ? STATUS_COMPLETED : STATUS_ERROR;
}

// buildOutputPath with the kind of outputSlot already asked: a batch asks
// the system once, not again for every file.
int outputPathIn(const char* sourceName, const char* entry, const char* outputSlot, bool slotIsFolder, char* out,
                 size_t outSize) {
  const char* entryName = entry + namePartStart(entry);
  if (!outputSlot) return defaultName(sourceName, namePartStart(sourceName), entryName, out, outSize);
  if (slotIsFolder) {
    char folder[kPathBufferSize + 1];
    size_t slotLength = std::strlen(outputSlot);
    if (slotLength + 1 >= sizeof folder) return STATUS_ERROR;
    std::memcpy(folder, outputSlot, slotLength);
    // one separator always, even after one
    folder[slotLength] = platform::pathSeparator();
    return defaultName(folder, slotLength + 1, entryName, out, outSize);
  }
  size_t slotLength = std::strlen(outputSlot);
  if (slotLength + 1 > outSize) return STATUS_ERROR;
  std::memcpy(out, outputSlot, slotLength + 1);
  long length = applyNamePattern(entry, out, outSize);
  if (length < 0 || !fitsPathLimit(out, static_cast<size_t>(length))) return STATUS_ERROR;
  return STATUS_COMPLETED;
}

}  // namespace

int buildOutputPath(const char* sourceName, const char* entry, const char* outputSlot, char* out, size_t outSize) {
  return outputPathIn(sourceName, entry, outputSlot, outputSlot && platform::pathKind(outputSlot) == 1, out, outSize);
}

namespace {

bool hasWildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

// An output slot that gives each source a name of its own: the default, a
// folder or a pattern; a plain name receives every output in turn.
bool givesOwnNames(const TestedArguments& tested) {
  return !tested.outputSlot || platform::pathKind(tested.outputSlot) == 1 || hasWildcard(tested.outputSlot);
}

struct OutputName {
  char* fullPath;
  size_t entry;
  size_t at;  // of fullPath in the buffer of names
};

bool outputBefore(const OutputName& a, const OutputName& b) {
  int order = std::strcmp(a.fullPath, b.fullPath);
  return order != 0 ? order < 0 : a.entry < b.entry;
}

// The identities of a source and of its output, asked of the system for many
// entries at once.
struct Identities {
  const TestedArguments* tested;
  bool slotIsFolder;
  SourceList* list;
  bool readsTails;  // for the files' expected work in a batch side by side
  Array<platform::FileIdentity> own;
  Array<uint8_t> known;
  Array<platform::FileIdentity> output;
  Array<uint8_t> outputKnown;
};

void identifyEntry(void* context, size_t i) {
  Identities* ids = static_cast<Identities*>(context);
  SourceEntry& entry = ids->list->entries[i];
  if (entry.tooLong) return;
  if (platform::fileIdentity(entry.path, &ids->own[i])) {
    ids->known[i] = 1;
    entry.length = ids->own[i].length;
  }
  platform::File file;
  if (ids->readsTails && entry.length > 0 && platform::openForReading(entry.path, &file)) {
    uint8_t tail[DECLARED_SIZE_TAIL];
    const int64_t want = entry.length < int64_t(sizeof tail) ? entry.length : int64_t(sizeof tail);
    const int64_t got = platform::readBytesAt(file, entry.length - want, tail, want);
    if (got > 0) entry.declaredObjects = declaredSizeInTail(tail, static_cast<size_t>(got));
    platform::closeFile(&file);
  }
  char outputPath[kPathBufferSize];
  if (outputPathIn(ids->tested->sourceName, entry.path, ids->tested->outputSlot, ids->slotIsFolder, outputPath,
                   sizeof outputPath) == STATUS_COMPLETED &&
      platform::fileIdentity(outputPath, &ids->output[i]))
    ids->outputKnown[i] = 1;
}

// Entries a thread asks the system about: fewer are not worth its start.
constexpr size_t IDENTITIES_A_THREAD = 64;

// Refuse, as the files stand before the first is written, every output that
// names another source of the run (a source replaced by its own output gets
// a new identity, and a later output must not replace it either), that a
// pattern makes of the source itself, or that an earlier source of the run
// gives too. readsTails: the same threads read each source's last bytes for
// the object count it declares. Answers a status code.
int markRefusedOutputs(const TestedArguments& tested, bool slotIsFolder, bool readsTails, SourceList* list) {
  Identities ids{&tested, slotIsFolder, list, readsTails, {}, {}, {}, {}};
  Array<platform::FileIdentity> sorted;
  Array<OutputName> outputs;
  // the full names one after another, each with its NUL: a path's room for each would be megabytes to fill
  ByteBuffer fullPaths;
  const size_t n = list->stored;
  if (n == 0) return STATUS_COMPLETED;
  if (!ids.own.allocate(n) || !ids.known.allocate(n, 0) || !ids.output.allocate(n) || !ids.outputKnown.allocate(n, 0) ||
      !sorted.allocate(n) || !outputs.allocate(n) || !fullPaths.allocate(n * 64))
    return STATUS_ERROR;
  // the locale's character set is found once, before the threads read names
  (void)platform::pathCodePageIsShiftJis();
  platform::runParallel(n, static_cast<int>(n / IDENTITIES_A_THREAD) + 1, identifyEntry, &ids);
  size_t identities = 0;
  for (size_t i = 0; i < n; ++i)
    if (ids.known[i]) sorted[identities++] = ids.own[i];
  std::sort(sorted.data(), sorted.data() + identities, identityBefore);
  // naming the source as its own output, as typed ("a.pdf a.pdf", "*.pdf" "*.pdf"), replaces it
  const bool patternMayGiveSource = !tested.outputSlot || !hasWildcard(tested.outputSlot) ||
                                    platform::pathKind(tested.outputSlot) == 1 ||
                                    std::strcmp(tested.outputSlot, tested.sourceName) == 0;
  size_t named = 0;
  char outputPath[kPathBufferSize];
  char full[kPathBufferSize];
  for (size_t i = 0; i < n; ++i) {
    SourceEntry& entry = list->entries[i];
    if (entry.tooLong ||
        outputPathIn(tested.sourceName, entry.path, tested.outputSlot, slotIsFolder, outputPath, sizeof outputPath) !=
            STATUS_COMPLETED)
      continue;
    const long fullLength = platform::fullPathName(outputPath, full, sizeof full);
    if (fullLength >= 0) {
      // where the name starts until the buffer stops growing
      outputs[named++] = OutputName{nullptr, i, fullPaths.used()};
      if (!fullPaths.append(full, static_cast<size_t>(fullLength) + 1)) return STATUS_ERROR;
    }
    if (!ids.outputKnown[i]) continue;
    const platform::FileIdentity& output = ids.output[i];
    if (ids.known[i] && sameFile(output, ids.own[i])) {
      // its own file, under whatever name, it may replace when so named
      if (!patternMayGiveSource) entry.refusal = REASON_PATTERN_GIVES_SOURCE;
      continue;
    }
    if (std::binary_search(sorted.data(), sorted.data() + identities, output, identityBefore))
      entry.refusal = REASON_OTHER_SOURCE;
  }
  if (!givesOwnNames(tested)) return STATUS_COMPLETED;
  for (size_t k = 0; k < named; ++k) outputs[k].fullPath = reinterpret_cast<char*>(fullPaths.data()) + outputs[k].at;
  std::sort(outputs.data(), outputs.data() + named, outputBefore);
  for (size_t k = 1; k < named; ++k) {
    SourceEntry& entry = list->entries[outputs[k].entry];
    if (std::strcmp(outputs[k].fullPath, outputs[k - 1].fullPath) == 0 && entry.refusal == REASON_NONE)
      entry.refusal = REASON_SAME_OUTPUT;
  }
  return STATUS_COMPLETED;
}

}  // namespace

namespace {

// What a file's report needs after its rotation, kept while a batch puts its
// output in place.
struct RotatedEntry {
  int status;
  FileNote note;
  int64_t pages;
};

struct BatchRun {
  const ArgumentList* arguments;
  const TestedArguments* tested;
  RotateFunction rotate;
  const SourceList* list;
  const char* sourceName;  // as typed, or the copy of standard input
  StreamFiles* streams;
  bool slotIsFolder;  // the output slot names a folder
  int runStatus;
  bool broken;
  RotatedEntry* kept;  // by file, for a batch that keeps outputs' placings
};

// The names a file's report shows.
struct EntryNames {
  char outputPath[kPathBufferSize];
  const char* shownSource;
  const char* shownOutput;
  bool named;        // a name the platform can't hold fails before the file is read
  bool outputKnown;  // the report names no output and writes none
};

int nameEntry(const SourceEntry& entry, const BatchRun& run, EntryNames* names) {
  const TestedArguments& tested = *run.tested;
  int fileStatus = entry.tooLong       ? STATUS_ERROR
                   : tested.listPages ? STATUS_COMPLETED
                                      : outputPathIn(run.sourceName, entry.path, tested.outputSlot, run.slotIsFolder,
                                                     names->outputPath, sizeof names->outputPath);
  if (fileStatus == STATUS_COMPLETED && tested.outputIsStandardOutput)
    std::snprintf(names->outputPath, sizeof names->outputPath, "%s", run.streams->output);
  // a standard stream is shown as it was named
  names->shownSource = tested.sourceIsStandardInput ? tested.sourceName : entry.path;
  names->shownOutput = tested.outputIsStandardOutput ? tested.outputSlot : names->outputPath;
  names->named = fileStatus == STATUS_COMPLETED;
  names->outputKnown = names->named && !tested.listPages;
  return fileStatus;
}

// The report's lines after a rotation that wrote an output: its status.
int reportRotated(const SourceEntry& entry, const BatchRun& run, const EntryNames& names, const RotatedEntry& rotated);
int reportResult(const SourceEntry& entry, const EntryNames& names, int fileStatus);

// One file: its report lines and its rotation; its status, or STATUS_BREAK.
// A batch that keeps the output's placing (tool/link/output_turn.h) takes
// what the report still needs in *kept, and the file's status comes from
// settleEntry.
int rotateEntry(const SourceEntry& entry, BatchRun* run, RotatedEntry* kept = nullptr) {
  const ArgumentList& arguments = *run->arguments;
  const TestedArguments& tested = *run->tested;
  RotateFunction rotate = run->rotate;
  EntryNames names;
  int fileStatus = nameEntry(entry, *run, &names);
  printText(sourceHeadingText());
  printPathLine(names.shownSource);
  if (tested.listPages && fileStatus == STATUS_COMPLETED) {
    fileStatus = rotate(entry.path, nullptr, arguments.tokenText(), tested.switchOffsets.data(), tested.switchCount);
    if (fileStatus == STATUS_BREAK) return STATUS_BREAK;
  } else if (names.outputKnown) {
    printText(createdHeadingText());
    printPathLine(names.shownOutput);
    if (entry.refusal != REASON_NONE) {
      fileStatus = STATUS_CANT_WRITE;
    } else {
      fileStatus = rotate(entry.path, names.outputPath, arguments.tokenText(), tested.switchOffsets.data(),
                          tested.switchCount);
      RotatedEntry rotated{fileStatus, takeFileNote(), pagesOfLastFile};
      if (kept && takeOutputKept()) {
        *kept = rotated;
        return fileStatus;
      }
      if (fileStatus == STATUS_BREAK) return STATUS_BREAK;
      if (fileStatus == STATUS_COMPLETED && tested.outputIsStandardOutput) rotated.status = sendStandardOutput(run->streams);
      return reportRotated(entry, *run, names, rotated);
    }
  }
  return reportResult(entry, names, fileStatus);
}

int reportRotated(const SourceEntry& entry, const BatchRun& run, const EntryNames& names, const RotatedEntry& rotated) {
  const TestedArguments& tested = *run.tested;
  printText(fileNoteText(rotated.note));
  if (rotated.status == STATUS_COMPLETED && rotated.pages >= 0)
    warnOfPagesChosenNowhere(run.arguments->tokenText(), tested.switchOffsets.data(), tested.switchCount,
                             rotated.pages);
  return reportResult(entry, names, rotated.status);
}

int reportResult(const SourceEntry& entry, const EntryNames& names, int fileStatus) {
  printFileResult(fileStatus);
  if (fileStatus != STATUS_COMPLETED) {
    const char* output = names.outputKnown ? names.outputPath : nullptr;
    const char* subject = output;
    Reason reason = !names.named                           ? REASON_PATH_TOO_LONG
                    : entry.refusal != REASON_NONE && output ? static_cast<Reason>(entry.refusal)
                                                             : reasonOfFileFailure(fileStatus, entry.path, output, &subject);
    if (!subject) subject = entry.path;
    if (subject == entry.path) subject = names.shownSource;
    if (subject == names.outputPath) subject = names.shownOutput;
    printReasonLine(subject, reason);
  }
  return fileStatus;
}

// The run's status after one more file; false when the batch stops there.
bool takeFileStatus(BatchRun* run, int fileStatus) {
  if (fileStatus == STATUS_BREAK) {
    run->broken = true;
    return false;
  }
  if (run->runStatus == STATUS_COMPLETED && fileStatus != STATUS_COMPLETED) run->runStatus = fileStatus;
  return true;
}

// A hash of a path whose letters count without their case, as a system may
// compare names.
uint64_t foldedPathHash(const char* path) {
  uint64_t hash = 14695981039346656037ull;
  for (const char* p = path; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    hash = (hash ^ c) * 1099511628211ull;
  }
  return hash;
}

// True when two files of the run may write outputs of one name (or when that
// can't be told): those are rotated one at a time, the last one's staying as
// it always has, and no file of a system that locks names meets another's rename.
bool outputsMayMeet(const TestedArguments& tested, const char* sourceName, bool slotIsFolder, const SourceList& list) {
  Array<uint64_t> hashes;
  if (!hashes.allocate(list.stored)) return true;
  char outputPath[kPathBufferSize];
  size_t count = 0;
  for (size_t i = 0; i < list.stored; ++i) {
    const SourceEntry& entry = list.entries[i];
    if (entry.tooLong ||
        outputPathIn(sourceName, entry.path, tested.outputSlot, slotIsFolder, outputPath, sizeof outputPath) !=
            STATUS_COMPLETED)
      continue;
    hashes[count++] = foldedPathHash(outputPath);
  }
  std::sort(hashes.data(), hashes.data() + count);
  return std::adjacent_find(hashes.data(), hashes.data() + count) != hashes.data() + count;
}

int rotateJob(void* context, size_t k) {
  BatchRun* run = static_cast<BatchRun*>(context);
  return rotateEntry(run->list->entries[k], run, &run->kept[k]);
}

// A file whose output the batch kept: its status once the output went in
// place (placed 1), failed to (0) or was refused after a stop.
int settleEntry(void* context, size_t k, int placed) {
  BatchRun* run = static_cast<BatchRun*>(context);
  RotatedEntry rotated = run->kept[k];
  if (placed == OUTPUT_TURN_REFUSED || rotated.status == STATUS_BREAK) return STATUS_BREAK;
  // what came after the output was written (a source cut short) outweighs a failed placing
  if (placed == 0 && rotated.status == STATUS_COMPLETED) rotated.status = STATUS_CANT_WRITE;
  const SourceEntry& entry = run->list->entries[k];
  EntryNames names;
  nameEntry(entry, *run, &names);
  return reportRotated(entry, *run, names, rotated);
}

int64_t sourceBytes(void* context, size_t k) {
  const SourceEntry& entry = static_cast<BatchRun*>(context)->list->entries[k];
  if (entry.length >= 0) return entry.length;
  platform::File file;
  if (entry.tooLong || !platform::openForReading(entry.path, &file)) return 0;
  int64_t length = platform::fileLength(file);
  platform::closeFile(&file);
  return length > 0 ? length : 0;
}

void finishJob(void* context, size_t, int status) { takeFileStatus(static_cast<BatchRun*>(context), status); }

// A file's work grows with its bytes and with its tables by object number:
// a table entry costs about as much as this many bytes of the file.
constexpr int64_t BYTES_OF_AN_OBJECT = 64;

int64_t expectedWork(void* context, size_t k) {
  const SourceEntry& entry = static_cast<BatchRun*>(context)->list->entries[k];
  return (entry.length > 0 ? entry.length : 0) + BYTES_OF_AN_OBJECT * entry.declaredObjects;
}

}  // namespace

int runBatch(const ArgumentList& arguments, const TestedArguments& tested, RotateFunction rotate) {
  int runStatus = STATUS_COMPLETED;
  SourceList list;
  StreamFiles streams;
  const char* sourceName = tested.sourceName;
  if (tested.sourceIsStandardInput) {
    int status = takeStandardInput(&streams);
    if (status != STATUS_COMPLETED) {
      noteRunReason(status, sourceName, REASON_NOT_REGULAR_FILE);
      return status;
    }
    sourceName = streams.input;
  }
  if (tested.outputIsStandardOutput) {
    // standard output carries the file: every text goes where the errors go
    platform::consoleToErrorStream();
    if (!prepareStandardOutput(&streams)) return STATUS_CANT_WRITE;
  }
  if (buildSourceList(sourceName, &list, &runStatus) != STATUS_COMPLETED) return STATUS_ERROR;
  if (stopRequested()) return STATUS_BREAK;
  if (runStatus != STATUS_COMPLETED) return runStatus;
  // a front end follows one file at a time, and the stop file is for one reader; a standard stream takes
  // one file; an update may go into the source itself, which no later file may change before the earlier end
  const bool mayGoSideBySide = frontEndWindow == 0 && !stopFileWatched() && sideBySideWorkers(list.stored) > 1 &&
                               !tested.sourceIsStandardInput && !tested.outputIsStandardOutput && !updateSwitch;
  // the checks below start threads of their own
  if (mayGoSideBySide) makeRoomForSideBySide(list.stored);
  const bool slotIsFolder = tested.outputSlot && platform::pathKind(tested.outputSlot) == 1;
  if (!tested.listPages && markRefusedOutputs(tested, slotIsFolder, mayGoSideBySide, &list) != STATUS_COMPLETED)
    return STATUS_ERROR;
  // standard output takes one file
  for (size_t i = 1; tested.outputIsStandardOutput && i < list.stored; ++i)
    if (list.entries[i].refusal == REASON_NONE) list.entries[i].refusal = REASON_SAME_OUTPUT;

  BatchRun run{&arguments, &tested, rotate, &list, sourceName, &streams, slotIsFolder, STATUS_COMPLETED, false, nullptr};
  if (mayGoSideBySide && (tested.listPages || !outputsMayMeet(tested, sourceName, slotIsFolder, list))) {
    Array<RotatedEntry> kept;
    if (kept.allocate(list.stored, RotatedEntry{STATUS_ERROR, NOTE_NONE, -1})) {
      run.kept = kept.data();
      SideBySideJobs jobs{list.stored, rotateJob, sourceBytes, finishJob, &run, STATUS_BREAK, settleEntry, expectedWork};
      if (runSideBySide(jobs)) return run.broken ? STATUS_BREAK : run.runStatus;
      run.kept = nullptr;
    }
  }
  for (size_t i = 0; i < list.stored; ++i) {
    if (!takeFileStatus(&run, rotateEntry(list.entries[i], &run))) return STATUS_BREAK;
  }
  return run.runStatus;
}
