#include "tool/rotate/rotate_file.h"

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/crypt/security_handler.h"
#include "tool/link/frontend_link.h"
#include "tool/content/page_text.h"
#include "tool/link/run_flags.h"
#include "tool/pdfread/encryption_dictionary.h"
#include "tool/pdfread/flate_decode.h"
#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/page_tree.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"
#include "tool/pdfread/xref_stream.h"
#include "tool/repair/rebuild.h"
#include "tool/rotate/output_form.h"
#include "tool/rotate/page_actions.h"
#include "tool/rotate/page_copies.h"
#include "tool/rotate/page_report.h"
#include "tool/rotate/page_rotation.h"
#include "tool/workset/object_edits.h"
#include "tool/workset/working_set.h"
#include "tool/write/output_writer.h"
#include "tool/write/string_crypt.h"

namespace {

// The reader's codes for memory that ran out: such a file is not damaged, and
// a rebuild would only turn the failure into a different output.
bool readRanOutOfMemory(int32_t code) {
  return code == DIAG_XREF_NO_MEMORY || code == DIAG_XREFSTM_NO_MEMORY || code == DIAG_FLATE_NO_MEMORY ||
         code == DIAG_OBJSTM_NO_MEMORY;
}

// An encrypted source (read under /e): its security handler, which the
// object streams decipher with. False, with DIAG_ENCRYPTED, when the handler
// refuses the file.
bool openEncryption(WorkingSet* set) {
  set->security = SecurityHandler();
  if (!set->trailer.encrypted) return true;
  set->security.encrypted = true;
  EncryptionFields fields;
  if (!readEncryptionFields(set->source, set->xref, set->trailer, &fields) ||
      openSecurityHandler(fields, &set->security) != HANDLER_OPEN) {
    lastStatus = DIAG_ENCRYPTED;
    return false;
  }
  set->xref.objectStreams.security = &set->security;
  return true;
}

// lead: the output's copy ahead for outputPath, begun once the table is read, before the streams are decoded.
bool readTable(WorkingSet* set, LeadCopy* lead = nullptr, const char* outputPath = nullptr) {
  set->xref = XrefTable();
  set->trailer = TrailerRefs();
  if (!readCrossReference(set->source, &set->xref, &set->trailer) || !openEncryption(set)) return false;
  if (lead) beginEarlyOutput(*set, outputPath, lead);
  decodeObjectStreamsAhead(set->source.begin(), set->source.end(), set->xref);
  return true;
}

// A stop request, also one that a reading loop took and ended on.
bool stopNow() { return stopSeen() || stopRequested(); }

// The rebuild and a second reading of its table: 0, or the file's status.
int rebuildAndRead(WorkingSet* set, UpdateTarget* early) {
  // a rebuilt table would lose what the encryption depends on: only the file's own table reads it
  if (set->trailer.encrypted || set->security.encrypted) return STATUS_ENCRYPTED;
  // a rebuilt file takes no update: the copy begun for one stops, and the scan finds the pages present
  abandonUpdateTarget(early);
  if (updateSwitch) populateWholeImage(set->source);
  lastStatus = 0;
  const int rebuild = rebuildCrossReference(&set->source);
  if (rebuild == REBUILD_ENCRYPTED) return STATUS_ENCRYPTED;
  if (rebuild == REBUILD_STOPPED || stopNow()) return STATUS_BREAK;
  lastStatus = 0;
  if (!readTable(set)) return lastStatus == DIAG_ENCRYPTED ? STATUS_ENCRYPTED : stopNow() ? STATUS_BREAK : STATUS_ERROR;
  return STATUS_COMPLETED;
}

int finish(WorkingSet* set, int status) {
  freeWorkingSet(set);
  // whatever a stage made of the zeros that a source cut short reads as
  if (platform::mappedFileCutSeen()) return STATUS_CANT_READ;
  return status;
}

// From the page walk to the written output: the file's status, or
// WRITE_OBJECTS_ELSEWHERE.
int rotateAndWrite(WorkingSet* setPointer, bool* rebuilt, const char* outputPath, const PageActions& actions,
                   UpdateTarget* early, LeadCopy* lead);

}  // namespace

int rotateFile(const char* sourcePath, const char* outputPath, const char* tokenText, const int32_t* tokenOffsets,
               int32_t tokenCount) {
  WorkingSet set;
  set.sourcePath = sourcePath;
  bool rebuilt = false;
  lastStatus = 0;
  pagesOfLastFile = -1;
  forgetStopSeen();
  PageActions actions;
  if (!readPageActions(tokenText, tokenOffsets, tokenCount, &actions)) return finish(&set, STATUS_ERROR);

  notifyFrontEnd(NOTIFY_PHASE, PHASE_READING);
  notifyFrontEnd(NOTIFY_PROGRESS, 0);
  if (!loadSourceImage(sourcePath, &set.source)) {
    int status = lastStatus == STATUS_CANT_READ ? STATUS_CANT_READ : STATUS_ERROR;
    return finish(&set, status);
  }
  if (stopNow()) return finish(&set, STATUS_BREAK);
  // the source's copy for an update goes on while the file is read and its pages turned
  UpdateTarget early;
  if (!actions.report) beginEarlyUpdate(set, outputPath, &early);

  notifyFrontEnd(NOTIFY_PHASE, PHASE_ANALYZING);
  notifyFrontEnd(NOTIFY_PROGRESS, 1);
  // the output's first bytes, the source's own, go out while the pages are read and turned
  LeadCopy lead;
  if (!readTable(&set, actions.report ? nullptr : &lead, outputPath)) {
    if (lastStatus == DIAG_ENCRYPTED) return finish(&set, STATUS_ENCRYPTED);
    if (readRanOutOfMemory(lastStatus) || platform::mappedFileCutSeen()) return finish(&set, STATUS_ERROR);
    if (stopNow()) return finish(&set, STATUS_BREAK);
    int status = rebuildAndRead(&set, &early);
    if (status != STATUS_COMPLETED) return finish(&set, status);
    rebuilt = true;
  }
  if (stopNow()) {
    LeadCopy::dropLeadCopy(&lead);
    return finish(&set, STATUS_BREAK);
  }
  // an update's source was mapped without its pages: the walk finds those of a classic table's objects present
  if (updateSwitch && !rebuilt) populateObjectBlocks(set.source, set.xref);
  notifyFrontEnd(NOTIFY_PROGRESS, 2);
  for (;;) {
    int status = rotateAndWrite(&set, &rebuilt, outputPath, actions, &early, &lead);
    // the copy reads the image, which goes or is rebuilt next
    LeadCopy::dropLeadCopy(&lead);
    if (status != WRITE_OBJECTS_ELSEWHERE) return finish(&set, status);
    // the writer met objects that the table misplaces and the file holds: the rebuilt table places them
    if (rebuilt || platform::mappedFileCutSeen()) return finish(&set, STATUS_ERROR);
    status = rebuildAndRead(&set, &early);
    if (status != STATUS_COMPLETED) return finish(&set, status);
    rebuilt = true;
    clearPageStages(&set);
  }
}

namespace {

// How many pages the document has and how many of them the output turns, so
// that a front end can say when a page range turned nothing; after an upright
// run also how many of the chosen pages were left because their text did not
// tell which way is up. Asked while the choice of pages stands.
void reportTurnedPages(const WorkingSet& set, const PageActions& actions) {
  if (frontEndWindow == 0) return;
  int64_t turned = 0;
  int64_t undecided = 0;
  for (int64_t position = 0; position < set.pageCount; ++position) {
    const size_t j = static_cast<size_t>(position);
    if (pageTurns(set, set.pageObjects[j])) ++turned;
    if (actions.needsText && set.pageSelected[j] && (j >= set.pageText.count() || set.pageText[j].verdict != TEXT_CLEAR))
      ++undecided;
  }
  notifyFrontEnd(NOTIFY_PAGE_COUNT, static_cast<int32_t>(set.pageCount));
  notifyFrontEnd(NOTIFY_TURNED, static_cast<int32_t>(turned));
  if (actions.needsText) notifyFrontEnd(NOTIFY_UNDECIDED, static_cast<int32_t>(undecided));
}

int rotateAndWrite(WorkingSet* setPointer, bool* rebuilt, const char* outputPath, const PageActions& actions,
                   UpdateTarget* early, LeadCopy* lead) {
  WorkingSet& set = *setPointer;
  int64_t count = walkPageTree(set.source, set.trailer.rootNumber, set.xref, &set.pages);
  if (count < 0 && stopNow()) return STATUS_BREAK;
  // a table that reads but leads to no page tree, or to kids that do not
  // stand where it says (offsets that point elsewhere), is as unusable as one
  // that does not read
  const bool walkFailed = count < 0 && !readRanOutOfMemory(lastStatus) && !pageTreeRanOutOfMemory(lastStatus);
  if (!*rebuilt && (walkFailed || set.pages.brokenKids > 0) && !platform::mappedFileCutSeen()) {
    set.pages = PageList();
    LeadCopy::dropLeadCopy(lead);
    int status = rebuildAndRead(&set, early);
    if (status == STATUS_ENCRYPTED) return status;
    count = -1;
    if (status == STATUS_COMPLETED) {
      *rebuilt = true;
      count = walkPageTree(set.source, set.trailer.rootNumber, set.xref, &set.pages);
    }
  }
  if (stopNow()) return STATUS_BREAK;
  if (count < 0) return STATUS_ERROR;
  notifyFrontEnd(NOTIFY_PROGRESS, 3);

  // every page found can be chosen, also beyond what /Count says; positions
  // beyond the pages found could never be read, so /Count above them is no size
  set.pageCount = static_cast<int64_t>(set.pages.pages.count());
  pagesOfLastFile = set.pageCount;
  if (set.xref.listedCount < 2 || set.xref.highest < 1) return STATUS_ERROR;
  set.highestObject = set.xref.highest;
  if (!planPageCopies(&set)) return STATUS_ERROR;
  // without the key a copy under a new number can't carry strings enciphered for the old one
  if (copiesNeedKey(set)) return STATUS_ENCRYPTED;

  const size_t objects = static_cast<size_t>(set.highestObject + set.pageCopyCount) + 1;
  const size_t positions = static_cast<size_t>(set.pageCount) + 1;
  if (!set.editStart.allocate(objects, POSITION_UNSET) || !set.editEnd.allocate(objects, POSITION_UNSET) ||
      !set.pageRotation.allocate(objects, 0) || !set.pageObjects.allocate(positions, 0) ||
      (actions.needsShapes && !set.pageShape.allocate(positions, SHAPE_UNKNOWN)))
    return STATUS_ERROR;

  RotationResult read = readPageRotations(&set);
  if (read == ROTATIONS_STOPPED) return STATUS_BREAK;
  if (read != ROTATIONS_READ) return STATUS_ERROR;
  // an encrypted source's streams are deciphered through the handler its table holds
  if (actions.needsText && !readDocumentText(set.source, set.xref, set.pages, &set.pageText)) return STATUS_ERROR;
  if (stopNow()) return STATUS_BREAK;
  orderPageSpans(&set);
  set.unreadableKids = set.pages.unreadableKids;
  set.pages = PageList();  // what the writer needs of the pages is in the tables by number
  notifyFrontEnd(NOTIFY_PROGRESS, 4);

  if (!set.oldRotation.allocate(objects, 0) || !set.pageSelected.allocate(positions, 0))
    return STATUS_ERROR;
  for (size_t i = 0; i < objects; ++i) set.oldRotation[i] = set.pageRotation[i];
  applyPageActions(&set, actions);
  if (!actions.report) reportTurnedPages(set, actions);
  set.pageSelected.release();
  if (stopNow()) return STATUS_BREAK;
  if (actions.report) {
    printPageReport(set);
    return STATUS_COMPLETED;
  }

  notifyFrontEnd(NOTIFY_PHASE, PHASE_CREATING);
  notifyFrontEnd(NOTIFY_PROGRESS, 5);
  return writeChosenForm(&set, *rebuilt, outputPath, early, lead);
}

}  // namespace
