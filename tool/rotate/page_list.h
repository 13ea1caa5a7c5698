// The text of a page-list switch: numbers and ranges, counted from the start
// or, after "r", from the end ("r1" the last page), and the words odd, even,
// portrait and landscape, joined by commas; a range followed by ":" and a word
// keeps only the pages of the range that the word names ("5-9:landscape").
#ifndef ORVANE_ROTATE_PAGE_LIST_H
#define ORVANE_ROTATE_PAGE_LIST_H

#include <cstddef>
#include <cstdint>

#include "tool/workset/working_set.h"

enum PageWord : uint8_t { WORD_ODD, WORD_EVEN, WORD_PORTRAIT, WORD_LANDSCAPE, WORD_NONE };

// A page number of a list as written: counted from the start, or from the
// end after "r" ("r1" the last page).
struct PageBound {
  int64_t value = 0;
  bool fromEnd = false;
};

// One item of a list: a page, a range (either side may be open) or a word
// alone, which spans every page; word keeps the pages it names (a range's
// ":word", or the word itself).
struct PageListItem {
  PageBound first, last;
  bool openStart = false, openEnd = false;
  PageWord word = WORD_NONE;
};

// The item of the list at list[*i], *i moved past it; false at the end of
// the list or at text that chooses nothing more (the rotation stops there too).
bool nextPageListItem(const char* list, size_t* i, PageListItem* item);

// The positions (0-based) from *from to *to that the item spans in a
// document of pages pages, before its word; *from > *to when none.
void itemPositions(const PageListItem& item, int64_t pages, int64_t* from, int64_t* to);

// The test pass's check of the text after "/p": not empty, no comma first or
// last, every item a word or a mix of digits, "-" and "r" before a digit.
bool isPageListText(const char* list);

// The list holds portrait or landscape, which need each page's shape.
bool pageListNamesShapes(const char* list);

// Add the positions the list (the text after "/p") names to pageSelected;
// portrait and landscape take each page's shape as its current rotation shows it.
void choosePages(WorkingSet* set, const char* list);

#endif
