/*
 * Empties a WorkingSet at two depths: the page stages' results alone, or the source, its table and
 * security state as well. The full release begins with the partial one, so a new per-page member
 * needs resetting only there.
 */
#include "tool/workset/working_set.h"

void clearPageStages(WorkingSet* set) {
  set->pageSelected.release();
  set->pageShape.release();
  set->pageText.release();
  set->pageObjects.release();
  set->oldRotation.release();
  set->pageRotation.release();
  set->editEnd.release();
  set->editStart.release();
  set->spanEdits.release();
  // spansOf trusts this count when it searches the array, so both go together.
  set->spanEditCount = 0;
  set->copySources.release();
  set->copyStarts.release();
  set->pageCopyCount = 0;
  set->unreadableKids = 0;
  set->pages = PageList();
  set->pageCount = 0;
  set->highestObject = 0;
  set->info = InfoPlan();
}

void freeWorkingSet(WorkingSet* set) {
  clearPageStages(set);
  set->xref.entries.release();
  set->xref.objectStreams.release();
  set->xref.highest = -1;
  set->xref.listedCount = 0;
  set->xref.fromStreams = false;
  set->trailer = TrailerRefs();
  set->security = SecurityHandler();
  set->source.block.release();
  set->source.usedLength = SIZE_MAX;
}
