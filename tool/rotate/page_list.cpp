#include "tool/rotate/page_list.h"

#include <cstring>

#include "tool/rotate/page_shape.h"

namespace {

enum PageWord { WORD_ODD, WORD_EVEN, WORD_PORTRAIT, WORD_LANDSCAPE, WORD_NONE };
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

// The 1-based page number of the bound at text[*i]: "r1" is the last page,
// and one beyond the first counts below 1.
int64_t readBound(const char* text, size_t* i, int64_t pages) {
  if (isDigit(text[*i])) return readDecimal(text, i);
  ++*i;
  return pages - readDecimal(text, i) + 1;
}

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

void choosePages(WorkingSet* set, const char* list) {
  const int64_t pages = set->pageCount;
  size_t i = 0;
  for (;;) {
    char c = list[i];
    size_t length;
    PageWord word;
    if (c == '-') {
      ++i;
      if (!boundAt(list, i)) return;
      int64_t b = readBound(list, &i, pages);
      choosePositions(set, 0, b - 1, rangeFilterAt(list, &i));
    } else if (boundAt(list, i)) {
      int64_t a = readBound(list, &i, pages);
      int64_t hi = a;
      bool open = false;
      if (list[i] == '-') {
        ++i;
        if (boundAt(list, i)) {
          hi = readBound(list, &i, pages);
        } else {
          open = true;
        }
      }
      const PageWord only = rangeFilterAt(list, &i);
      if (list[i] == ',') ++i;
      if (open) {
        if (pages >= a) choosePositions(set, a - 1, pages - 1, only);
      } else {
        if (a > hi) {
          int64_t t = a;
          a = hi;
          hi = t;
        }
        choosePositions(set, a - 1, hi - 1, only);
      }
    } else if (c == ',') {
      ++i;
    } else if ((word = wordAt(list + i, &length)) != WORD_NONE) {
      choosePositions(set, 0, set->pageCount - 1, word);
      i += length;
    } else {
      return;
    }
  }
}
