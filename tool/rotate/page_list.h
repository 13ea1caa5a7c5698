// The text of a page-list switch: numbers and ranges, counted from the start
// or, after "r", from the end ("r1" the last page), and the words odd, even,
// portrait and landscape, joined by commas; a range followed by ":" and a word
// keeps only the pages of the range that the word names ("5-9:landscape").
#ifndef ORVANE_ROTATE_PAGE_LIST_H
#define ORVANE_ROTATE_PAGE_LIST_H

#include "tool/workset/working_set.h"

// The test pass's check of the text after "/p": not empty, no comma first or
// last, every item a word or a mix of digits, "-" and "r" before a digit.
bool isPageListText(const char* list);

// The list holds portrait or landscape, which need each page's shape.
bool pageListNamesShapes(const char* list);

// Add the positions the list (the text after "/p") names to pageSelected;
// portrait and landscape take each page's shape as its current rotation shows it.
void choosePages(WorkingSet* set, const char* list);

#endif
