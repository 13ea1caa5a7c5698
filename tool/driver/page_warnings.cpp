#include "tool/driver/page_warnings.h"

#include "tool/driver/messages.h"
#include "tool/rotate/page_list.h"

namespace {

bool isPageListSwitch(const char* text) {
  return (text[0] == '/' || text[0] == '-') && (text[1] == 'p' || text[1] == 'P');
}

// "0", "0-0" or "-0": page 0 alone.
bool namesPageZero(const PageListItem& item) {
  return !item.openEnd && !item.last.fromEnd && item.last.value == 0 &&
         (item.openStart || (!item.first.fromEnd && item.first.value == 0));
}

// "3-2" or "r1-r3": a range whose bounds, of one kind, run backwards.
bool isReversed(const PageListItem& item) {
  if (item.openStart || item.openEnd || item.first.fromEnd != item.last.fromEnd) return false;
  return item.first.fromEnd ? item.first.value < item.last.value : item.first.value > item.last.value;
}

// The item chooses a page of a document of pages pages; a shape word is
// taken to choose what its range spans (the shapes are the rotation's to know).
bool choosesAPage(const PageListItem& item, int64_t pages) {
  int64_t from, to;
  itemPositions(item, pages, &from, &to);
  if (from < 0) from = 0;
  if (to > pages - 1) to = pages - 1;
  if (from > to) return false;
  if (item.word != WORD_ODD && item.word != WORD_EVEN) return true;
  // position 0 is page 1, an odd page
  return from < to || (from % 2 == 0) == (item.word == WORD_ODD);
}

}  // namespace

void warnOfDoubtfulPages(const char* text) {
  bool zero = false, reversed = false;
  size_t i = 0;
  PageListItem item;
  while (nextPageListItem(text + 2, &i, &item)) {
    if (namesPageZero(item)) zero = true;
    if (isReversed(item)) reversed = true;
  }
  if (zero) printWarningLine(text, REASON_PAGE_ZERO);
  if (reversed) printWarningLine(text, REASON_REVERSED_RANGE);
}

void warnOfPagesChosenNowhere(const char* tokenText, const int32_t* tokenOffsets, int32_t tokenCount,
                              int64_t pageCount) {
  for (int32_t t = 0; t < tokenCount; ++t) {
    const char* text = tokenText + tokenOffsets[t];
    if (!isPageListSwitch(text)) continue;
    bool chooses = false;
    size_t i = 0;
    PageListItem item;
    while (!chooses && nextPageListItem(text + 2, &i, &item)) chooses = choosesAPage(item, pageCount);
    if (!chooses) printWarningLine(text, REASON_CHOOSES_NO_PAGE);
  }
}
