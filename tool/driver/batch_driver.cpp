#include "tool/driver/batch_driver.h"

#include <algorithm>
#include <cstring>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/driver/messages.h"
#include "tool/driver/name_pattern.h"
#include "tool/driver/side_by_side.h"
#include "tool/link/frontend_link.h"
#include "tool/link/run_flags.h"

namespace {

const size_t kDefaultCutAbove = 253;
const size_t kDefaultCutTo = 252;
const char kDefaultSuffix[] = "-r.pdf";

// One match: its full path in a block of its own; a match whose full path is
// too long for the platform holds its name alone and is marked, so that its
// file ends with STATUS_ERROR. A match whose output would replace another
// source of the run is marked too, so that its file ends with
// STATUS_CANT_WRITE.
struct SourceEntry {
  char* path;
  uint8_t tooLong;
  uint8_t overwritesSource;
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
  list->entries[list->stored++] = SourceEntry{path, static_cast<uint8_t>(fits ? 0 : 1), 0};
  return true;
}

// Byte order of the names, so that every system processes a wildcard's
// matches in the same order, whatever order its directory lists them in.
bool comesBefore(const SourceEntry& a, const SourceEntry& b) {
  return std::strcmp(a.path + namePartStart(a.path), b.path + namePartStart(b.path)) < 0;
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
  if (!list->entries.allocate(n + 1, SourceEntry{nullptr, 0, 0})) return STATUS_ERROR;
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

}  // namespace

int buildOutputPath(const char* sourceName, const char* entry, const char* outputSlot, char* out, size_t outSize) {
  const char* entryName = entry + namePartStart(entry);
  if (!outputSlot) return defaultName(sourceName, namePartStart(sourceName), entryName, out, outSize);
  if (platform::pathKind(outputSlot) == 1) {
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

namespace {

// Mark every source whose output path names another source of the run, as
// the files stand before the first is written: a source replaced by its own
// output gets a new identity, and a later output must not replace it either.
// Answers a status code.
int markOutputsOverSources(const TestedArguments& tested, SourceList* list) {
  if (list->stored < 2) return STATUS_COMPLETED;
  Array<platform::FileIdentity> own;
  Array<platform::FileIdentity> sorted;
  Array<uint8_t> known;
  if (!own.allocate(list->stored) || !sorted.allocate(list->stored) || !known.allocate(list->stored, 0))
    return STATUS_ERROR;
  size_t identities = 0;
  for (size_t i = 0; i < list->stored; ++i) {
    if (list->entries[i].tooLong || !platform::fileIdentity(list->entries[i].path, &own[i])) continue;
    known[i] = 1;
    sorted[identities++] = own[i];
  }
  std::sort(sorted.data(), sorted.data() + identities, identityBefore);
  char outputPath[kPathBufferSize];
  for (size_t i = 0; i < list->stored; ++i) {
    SourceEntry& entry = list->entries[i];
    if (entry.tooLong ||
        buildOutputPath(tested.sourceName, entry.path, tested.outputSlot, outputPath, sizeof outputPath) !=
            STATUS_COMPLETED)
      continue;
    platform::FileIdentity output;
    if (!platform::fileIdentity(outputPath, &output)) continue;
    // its own file, under whatever name, it may replace
    if (known[i] && sameFile(output, own[i])) continue;
    entry.overwritesSource = std::binary_search(sorted.data(), sorted.data() + identities, output, identityBefore);
  }
  return STATUS_COMPLETED;
}

}  // namespace

namespace {

// One file: its report lines and its rotation; its status, or STATUS_BREAK.
int rotateEntry(const SourceEntry& entry, const ArgumentList& arguments, const TestedArguments& tested,
                RotateFunction rotate) {
  char outputPath[kPathBufferSize];
  // the report names no output and writes none
  int fileStatus = entry.tooLong       ? STATUS_ERROR
                   : tested.listPages ? STATUS_COMPLETED
                                      : buildOutputPath(tested.sourceName, entry.path, tested.outputSlot, outputPath,
                                                        sizeof outputPath);
  printText(sourceHeadingText());
  printPathLine(entry.path);
  if (tested.listPages && fileStatus == STATUS_COMPLETED) {
    fileStatus = rotate(entry.path, nullptr, arguments.tokenText(), tested.switchOffsets.data(), tested.switchCount);
    if (fileStatus == STATUS_BREAK) return STATUS_BREAK;
  } else if (fileStatus == STATUS_COMPLETED) {
    printText(createdHeadingText());
    printPathLine(outputPath);
    if (entry.overwritesSource) {
      fileStatus = STATUS_CANT_WRITE;
    } else {
      fileStatus = rotate(entry.path, outputPath, arguments.tokenText(), tested.switchOffsets.data(),
                          tested.switchCount);
      if (fileStatus == STATUS_BREAK) return STATUS_BREAK;
    }
  }
  printText(fileResultText(fileStatus));
  printText("\n");
  return fileStatus;
}

struct BatchRun {
  const ArgumentList* arguments;
  const TestedArguments* tested;
  RotateFunction rotate;
  const SourceList* list;
  int runStatus;
  bool broken;
};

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
bool outputsMayMeet(const TestedArguments& tested, const SourceList& list) {
  Array<uint64_t> hashes;
  if (!hashes.allocate(list.stored)) return true;
  char outputPath[kPathBufferSize];
  size_t count = 0;
  for (size_t i = 0; i < list.stored; ++i) {
    const SourceEntry& entry = list.entries[i];
    if (entry.tooLong ||
        buildOutputPath(tested.sourceName, entry.path, tested.outputSlot, outputPath, sizeof outputPath) !=
            STATUS_COMPLETED)
      continue;
    hashes[count++] = foldedPathHash(outputPath);
  }
  std::sort(hashes.data(), hashes.data() + count);
  return std::adjacent_find(hashes.data(), hashes.data() + count) != hashes.data() + count;
}

int rotateJob(void* context, size_t k) {
  BatchRun* run = static_cast<BatchRun*>(context);
  return rotateEntry(run->list->entries[k], *run->arguments, *run->tested, run->rotate);
}

int64_t sourceBytes(void* context, size_t k) {
  const SourceEntry& entry = static_cast<BatchRun*>(context)->list->entries[k];
  platform::File file;
  if (entry.tooLong || !platform::openForReading(entry.path, &file)) return 0;
  int64_t length = platform::fileLength(file);
  platform::closeFile(&file);
  return length > 0 ? length : 0;
}

void finishJob(void* context, size_t, int status) { takeFileStatus(static_cast<BatchRun*>(context), status); }

}  // namespace

int runBatch(const ArgumentList& arguments, const TestedArguments& tested, RotateFunction rotate) {
  int runStatus = STATUS_COMPLETED;
  SourceList list;
  if (buildSourceList(tested.sourceName, &list, &runStatus) != STATUS_COMPLETED) return STATUS_ERROR;
  if (stopRequested()) return STATUS_BREAK;
  if (runStatus != STATUS_COMPLETED) return runStatus;
  if (!tested.listPages && markOutputsOverSources(tested, &list) != STATUS_COMPLETED) return STATUS_ERROR;

  BatchRun run{&arguments, &tested, rotate, &list, STATUS_COMPLETED, false};
  // a front end follows one file at a time, and the stop file is for one reader
  if (frontEndWindow == 0 && !stopFileWatched() && sideBySideWorkers(list.stored) > 1 &&
      (tested.listPages || !outputsMayMeet(tested, list))) {
    SideBySideJobs jobs{list.stored, rotateJob, sourceBytes, finishJob, &run, STATUS_BREAK};
    if (runSideBySide(jobs)) return run.broken ? STATUS_BREAK : run.runStatus;
  }
  for (size_t i = 0; i < list.stored; ++i) {
    if (!takeFileStatus(&run, rotateEntry(list.entries[i], arguments, tested, rotate))) return STATUS_BREAK;
  }
  return run.runStatus;
}
