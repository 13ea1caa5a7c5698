#include "tool/driver/page_warnings.h"

#include "tool/driver/messages.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One item of a list: "a", "a-", "-b", "a-b" or "-"; first 0 and last
// INT64_MAX where a side is open. False for an item of another form.
bool readItem(const char** cursor, int64_t* first, int64_t* last) {
  const char* c = *cursor;
  *first = 0;
  *last = INT64_MAX;
  bool digits = false;
  int64_t value = 0;
  for (; isDigit(*c); ++c, digits = true) value = value < INT32_MAX ? value * 10 + (*c - '0') : value;
  if (digits) *first = *last = value;
  if (*c == '-') {
    ++c;
    *last = INT64_MAX;
    if (isDigit(*c)) {
      value = 0;
      for (; isDigit(*c); ++c) value = value < INT32_MAX ? value * 10 + (*c - '0') : value;
      *last = value;
    } else if (!digits) {
      *first = INT64_MAX;  // a lone "-" chooses nothing
      *last = INT64_MAX;
    }
  } else if (!digits) {
    return false;
  }
  if (*c == ',') ++c;
  else if (*c != 0) return false;
  *cursor = c;
  return true;
}

bool isPageListSwitch(const char* text) {
  return (text[0] == '/' || text[0] == '-') && (text[1] == 'p' || text[1] == 'P');
}

}  // namespace

void warnOfDoubtfulPages(const char* text) {
  const char* c = text + 2;
  bool zero = false, reversed = false;
  int64_t first, last;
  while (*c && readItem(&c, &first, &last)) {
    if (first == 0 && last == 0) zero = true;
    if (last < first && first > 0) reversed = true;
  }
  if (zero) printWarningLine(text, REASON_PAGE_ZERO);
  if (reversed) printWarningLine(text, REASON_REVERSED_RANGE);
}

void warnOfPagesChosenNowhere(const char* tokenText, const int32_t* tokenOffsets, int32_t tokenCount,
                              int64_t pageCount) {
  for (int32_t t = 0; t < tokenCount; ++t) {
    const char* text = tokenText + tokenOffsets[t];
    if (!isPageListSwitch(text)) continue;
    const char* c = text + 2;
    bool chooses = false, known = true;
    int64_t first, last;
    while (*c && known) {
      known = readItem(&c, &first, &last);
      if (!known) break;
      if (last < first) {
        int64_t low = last;
        last = first;
        first = low;
      }
      // pages count from 1; an open start is page 1
      if (first < 1) first = 1;
      if (first <= last && first <= pageCount) chooses = true;
    }
    // a list of words this check does not know is taken to choose what it says
    if (known && !chooses) printWarningLine(text, REASON_CHOOSES_NO_PAGE);
  }
}
