#include "tool/rotate/page_list.h"

#include <cstring>

#include "tool/rotate/page_shape.h"

namespace {

const char* const kWords[] = {"odd", "even", "portrait", "landscape"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The word that stands at text as a whole item (up to a comma or the end),
// its length in *length.
PageWord wordAt(const char* text, size_t* length) {
  for (int w = WORD_ODD; w < WORD_NONE; ++w) {
    size_t n = std::strlen(kWords[w]);
    size_t i = 0;
    while (i < n && lower(text[i]) == kWords[w][i]) ++i;
    if (i == n && (text[n] == ',' || text[n] == 0)) {
      *length = n;
      return static_cast<PageWord>(w);
    }
  }
  return WORD_NONE;
}

// A page number at text[i]: digits, or "r" and digits for one counted from the end.
bool boundAt(const char* text, size_t i) {
  return isDigit(text[i]) || ((text[i] == 'r' || text[i] == 'R') && isDigit(text[i + 1]));
}

int64_t readDecimal(const char* text, size_t* i) {
  int64_t value = 0;
  while (isDigit(text[*i])) {
    if (value < INT32_MAX) value = value * 10 + (text[*i] - '0');
    ++*i;
  }
  return value < INT32_MAX ? value : INT32_MAX;
}

PageBound readBound(const char* text, size_t* i) {
  PageBound bound;
  bound.fromEnd = !isDigit(text[*i]);
  if (bound.fromEnd) ++*i;
  bound.value = readDecimal(text, i);
  return bound;
}

// The 1-based page number of a bound: "r1" is the last page, and one beyond
// the first counts below 1.
int64_t pageOf(const PageBound& bound, int64_t pages) { return bound.fromEnd ? pages - bound.value + 1 : bound.value; }

// The word applies to position j.
bool wordChooses(const WorkingSet& set, int64_t j, PageWord word) {
  if (word == WORD_ODD || word == WORD_EVEN) return (j % 2 == 0) == (word == WORD_ODD);
  return shownPageShape(set, j) == (word == WORD_PORTRAIT ? SHAPE_TALL : SHAPE_WIDE);
}

// Positions first..last, of them only those the word applies to unless it is WORD_NONE.
void choosePositions(WorkingSet* set, int64_t first, int64_t last, PageWord only) {
  if (first < 0) first = 0;
  if (last > set->pageCount - 1) last = set->pageCount - 1;
  for (int64_t j = first; j <= last; ++j)
    if (only == WORD_NONE || wordChooses(*set, j, only)) set->pageSelected[j] = 1;
}

// A range's ":word" at text[*i] (the range keeps the pages the word names), passed over.
PageWord rangeFilterAt(const char* text, size_t* i) {
  size_t length;
  if (text[*i] != ':') return WORD_NONE;
  PageWord word = wordAt(text + *i + 1, &length);
  if (word != WORD_NONE) *i += length + 1;
  return word;
}

}  // namespace

bool isPageListText(const char* list) {
  if (list[0] == 0 || list[0] == ',') return false;
  size_t i = 0;
  while (list[i]) {
    size_t length;
    if (wordAt(list + i, &length) != WORD_NONE) {
      i += length;
    } else {
      const size_t itemStart = i;
      for (; list[i] && list[i] != ','; ++i) {
        if (isDigit(list[i]) || list[i] == '-') continue;
        if (list[i] == ':') {
          // a range limited to the pages a word names, the word ending the item
          size_t at = i;
          if (i == itemStart || rangeFilterAt(list, &at) == WORD_NONE) return false;
          i = at;
          break;
        }
        if (!boundAt(list, i)) return false;
      }
    }
    if (list[i] == ',') {
      if (list[i + 1] == 0) return false;
      ++i;
    }
  }
  return true;
}

bool pageListNamesShapes(const char* list) {
  for (size_t i = 0; list[i]; ++i) {
    size_t length;
    if (i > 0 && list[i - 1] != ',' && list[i - 1] != ':') continue;
    PageWord word = wordAt(list + i, &length);
    if (word == WORD_PORTRAIT || word == WORD_LANDSCAPE) return true;
  }
  return false;
}

bool nextPageListItem(const char* list, size_t* i, PageListItem* item) {
  *item = PageListItem();
  for (;;) {
    char c = list[*i];
    size_t length;
    if (c == '-') {
      ++*i;
      if (!boundAt(list, *i)) return false;
      item->openStart = true;
      item->last = readBound(list, i);
      item->word = rangeFilterAt(list, i);
      return true;
    }
    if (boundAt(list, *i)) {
      item->first = item->last = readBound(list, i);
      if (list[*i] == '-') {
        ++*i;
        if (boundAt(list, *i)) {
          item->last = readBound(list, i);
        } else {
          item->openEnd = true;
        }
      }
      item->word = rangeFilterAt(list, i);
      if (list[*i] == ',') ++*i;
      return true;
    }
    if (c == ',') {
      ++*i;
    } else if ((item->word = wordAt(list + *i, &length)) != WORD_NONE) {
      item->openStart = item->openEnd = true;
      *i += length;
      return true;
    } else {
      return false;
    }
  }
}

void itemPositions(const PageListItem& item, int64_t pages, int64_t* from, int64_t* to) {
  int64_t a = item.openStart ? 1 : pageOf(item.first, pages);
  int64_t b = item.openEnd ? pages : pageOf(item.last, pages);
  // a reversed range is taken in ascending order
  if (!item.openStart && !item.openEnd && a > b) {
    int64_t t = a;
    a = b;
    b = t;
  }
  *from = a - 1;
  *to = b - 1;
}

void choosePages(WorkingSet* set, const char* list) {
  size_t i = 0;
  PageListItem item;
  while (nextPageListItem(list, &i, &item)) {
    int64_t from, to;
    itemPositions(item, set->pageCount, &from, &to);
    choosePositions(set, from, to, item.word);
  }
}
