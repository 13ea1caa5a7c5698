#include "tool/rotate/rotate_file.h"

#include "shared/protocol.h"
#include "tool/driver/frontend_link.h"
#include "tool/pdfread/flate_decode.h"
#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/page_tree.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"
#include "tool/pdfread/xref_stream.h"
#include "tool/rotate/output_writer.h"
#include "tool/rotate/page_rotation.h"
#include "tool/rotate/rebuild.h"
#include "tool/rotate/working_set.h"

namespace {

constexpr int64_t PREFETCH_DISTANCE = 16;

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// The header of object i at p, written the usual way ("i g obj" with single
// blanks); anything else is left to openObject.
bool plainHeaderAt(const uint8_t* p, const uint8_t* end, int64_t i) {
  int64_t number = 0;
  const uint8_t* q = p;
  while (q < end && isDigit(*q) && number <= MAX_OBJECT_NUMBER) number = number * 10 + (*q++ - '0');
  if (q == p || number != i || q >= end || *q++ != ' ') return false;
  const uint8_t* generation = q;
  while (q < end && isDigit(*q)) ++q;
  if (q == generation || end - q < 5 || q[0] != ' ' || q[1] != 'o' || q[2] != 'b' || q[3] != 'j') return false;
  return !isDigit(q[4]) && (isWhiteSpace(q[4]) || isDelimiter(q[4]));
}

// Every object the table lists as in use has its own header at its offset;
// otherwise the table is as unusable as one that does not read.
bool offsetsMatchObjects(const WorkingSet& set) {
  const XrefTable& table = set.xref;
  const uint8_t* begin = set.source.begin();
  const uint8_t* end = set.source.end();
  const int64_t length = end - begin;
  for (int64_t i = 1; i <= table.highest; ++i) {
    // the headers lie far apart in a large file: ask for later ones early
    if (i + PREFETCH_DISTANCE <= table.highest) {
      int64_t ahead = table.entries[i + PREFETCH_DISTANCE].offset;
      if (ahead >= 0 && ahead < length) __builtin_prefetch(begin + ahead);
    }
    const XrefEntry& entry = table.entries[i];
    if (entry.kind != XREF_IN_USE || entry.offset <= 0) continue;
    if (entry.offset < end - begin && plainHeaderAt(begin + entry.offset, end, i)) continue;
    if (!openObject(begin, end, entry.offset, i)) {
      lastStatus = 0;
      return false;
    }
  }
  return true;
}

// The reader's codes for memory that ran out: such a file is not damaged, and
// a rebuild would only turn the failure into a different output.
bool readRanOutOfMemory(int32_t code) {
  const int32_t CLASSIC_TABLE_NO_MEMORY = -30;
  return code == CLASSIC_TABLE_NO_MEMORY || code == DIAG_XREFSTM_NO_MEMORY || code == DIAG_FLATE_NO_MEMORY ||
         code == DIAG_OBJSTM_NO_MEMORY;
}

bool readTable(WorkingSet* set) {
  if (!readCrossReference(set->source, &set->xref, &set->trailer)) return false;
  if (!offsetsMatchObjects(*set)) {
    set->xref.entries.release();
    set->xref = XrefTable();
    set->trailer = TrailerRefs();
    return false;
  }
  return true;
}

int finish(WorkingSet* set, int status) {
  freeWorkingSet(set);
  return status;
}

}  // namespace

int rotateFile(const char* sourcePath, const char* outputPath, const char* tokenText, const int32_t* tokenOffsets,
               int32_t tokenCount) {
  WorkingSet set;
  lastStatus = 0;

  notifyFrontEnd(NOTIFY_PHASE, PHASE_READING);
  notifyFrontEnd(NOTIFY_PROGRESS, 0);
  if (!loadSourceImage(sourcePath, &set.source)) {
    int status = lastStatus == STATUS_CANT_READ ? STATUS_CANT_READ : STATUS_ERROR;
    return finish(&set, status);
  }
  if (stopRequested()) return finish(&set, STATUS_BREAK);

  notifyFrontEnd(NOTIFY_PHASE, PHASE_ANALYZING);
  notifyFrontEnd(NOTIFY_PROGRESS, 1);
  if (!readTable(&set)) {
    if (lastStatus == DIAG_ENCRYPTED) return finish(&set, STATUS_ENCRYPTED);
    if (readRanOutOfMemory(lastStatus)) return finish(&set, STATUS_ERROR);
    if (stopRequested()) return finish(&set, STATUS_BREAK);
    lastStatus = 0;
    if (rebuildCrossReference(&set.source) == REBUILD_ENCRYPTED) return finish(&set, STATUS_ENCRYPTED);
    lastStatus = 0;
    if (!readTable(&set)) return finish(&set, lastStatus == DIAG_ENCRYPTED ? STATUS_ENCRYPTED : STATUS_ERROR);
  }
  if (stopRequested()) return finish(&set, STATUS_BREAK);
  notifyFrontEnd(NOTIFY_PROGRESS, 2);

  int64_t count = walkPageTree(set.source, set.trailer.rootNumber, set.xref, &set.pages);
  if (stopRequested()) return finish(&set, STATUS_BREAK);
  if (count < 0) return finish(&set, STATUS_ERROR);
  notifyFrontEnd(NOTIFY_PROGRESS, 3);

  // every page found can be chosen, also beyond what /Count says
  int64_t found = static_cast<int64_t>(set.pages.pages.count());
  set.pageCount = count > found ? count : found;
  if (set.xref.listedCount < 2 || set.xref.highest < 1) return finish(&set, STATUS_ERROR);
  set.highestObject = set.xref.highest;

  const size_t objects = static_cast<size_t>(set.highestObject) + 1;
  const size_t positions = static_cast<size_t>(set.pageCount) + 1;
  if (!set.editStart.allocate(objects, POSITION_UNSET) || !set.editEnd.allocate(objects, POSITION_UNSET) ||
      !set.pageRotation.allocate(objects, 0) || !set.pageObjects.allocate(positions, 0))
    return finish(&set, STATUS_ERROR);

  RotationResult read = readPageRotations(&set);
  if (read == ROTATIONS_STOPPED) return finish(&set, STATUS_BREAK);
  if (read != ROTATIONS_READ) return finish(&set, STATUS_ERROR);
  notifyFrontEnd(NOTIFY_PROGRESS, 4);

  if (!set.oldRotation.allocate(objects, 0) || !set.pageSelected.allocate(positions, 0))
    return finish(&set, STATUS_ERROR);
  for (size_t i = 0; i < objects; ++i) set.oldRotation[i] = set.pageRotation[i];
  applyPageOptions(&set, tokenText, tokenOffsets, tokenCount);
  set.pageSelected.release();
  if (stopRequested()) return finish(&set, STATUS_BREAK);

  notifyFrontEnd(NOTIFY_PHASE, PHASE_CREATING);
  notifyFrontEnd(NOTIFY_PROGRESS, 5);
  return finish(&set, writeOutput(&set, outputPath));
}
