#include "tool/rotate/page_rotation.h"

#include <cstring>

#include "platform/platform.h"
#include "tool/link/frontend_link.h"
#include "tool/link/stop_poll.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/rotate/page_copies.h"
#include "tool/workset/object_access.h"
#include "tool/workset/object_edits.h"

namespace {

constexpr size_t ROTATE_KEY_LENGTH = 7;  // "/Rotate"

// Beyond any angle a file can mean; such values count as no multiple of 90.
constexpr int64_t LARGEST_ROTATION = 1000000000;

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// The dictionary of an object: just after its "<<" and its closing ">>".
bool openDictionary(const WorkingSet& set, int64_t object, const uint8_t** from, const uint8_t** closing,
                    const uint8_t** bufferEnd) {
  ObjectBody body;
  if (!findObjectBody(set, object, &body)) return false;
  if (body.end - body.begin < 2 || body.begin[0] != '<' || body.begin[1] != '<') return false;
  const uint8_t* close = findDictEnd(body.begin + 2, body.end);
  if (!close) return false;
  *from = body.begin + 2;
  *closing = close;
  *bufferEnd = body.end;
  return true;
}

// Decimal integer with an optional sign at p (no digits: 0), saturated.
int64_t integerAt(const uint8_t* p, const uint8_t* end) {
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t value = 0;
  for (; p < end && isDigit(*p); ++p) {
    if (value <= LARGEST_ROTATION) value = value * 10 + (*p - '0');
  }
  if (value > LARGEST_ROTATION) value = 1;
  return negative ? -value : value;
}

struct RotationValue {
  int64_t value = 0;
  bool present = false;             // false: a value that is no number
  const uint8_t* valueEnd = nullptr;  // byte after the value (after "R" of a reference)
};

// A reference "n g R" at p, with any white space or comments between its
// parts: its number and the byte after the "R".
bool referenceAt(const uint8_t* p, const uint8_t* end, int64_t* number, const uint8_t** after) {
  if (!isDigit(*p)) return false;
  // a plain number, the usual value, is told by the byte after its digits and
  // blanks: a reference's generation (or a comment) would stand there
  const uint8_t* next = p;
  while (next < end && isDigit(*next)) ++next;
  while (next < end && isWhiteSpace(*next)) ++next;
  if (next >= end || !(isDigit(*next) || *next == '+' || *next == '-' || *next == '%')) return false;
  const uint8_t* q = p;
  *number = readNumber(q, end);
  if (*number < 0 || readNumber(q, end) < 0 || skipSpaceAndComments(q, end) < 0 || *q != 'R') return false;
  if (q + 1 < end && !isWhiteSpace(q[1]) && !isDelimiter(q[1])) return false;
  *after = q + 1;
  return true;
}

// The value after the "/Rotate" key at key, in a buffer ending at end.
bool readRotationValue(const WorkingSet& set, const uint8_t* key, const uint8_t* end, RotationValue* out) {
  const uint8_t* p = key + ROTATE_KEY_LENGTH;
  if (p >= end || skipSpaceAndComments(p, end) < 0) return false;
  int64_t number;
  const uint8_t* after;
  if (referenceAt(p, end, &number, &after)) {
    lastStatus = 0;
    out->valueEnd = after;
    ObjectBody body;
    if (!findObjectBody(set, number, &body)) return false;
    const uint8_t* v = body.begin;
    out->present = isDigit(*v) || ((*v == '-' || *v == '+') && v + 1 < body.end && isDigit(v[1]));
    out->value = out->present ? integerAt(v, body.end) : 0;
    return true;
  }
  lastStatus = 0;
  // the whole value is replaced later: its sign, digits and any fraction, or
  // whatever other value stands there
  const uint8_t* q = p;
  if (*q == '-' || *q == '+') ++q;
  out->present = q < end && isDigit(*q);
  if (!out->present) {
    const uint8_t* skipped = skipValue(p, end);
    if (!skipped || skipped >= end) return false;
    out->valueEnd = skipped;
    return true;
  }
  out->value = integerAt(p, end);
  while (q < end && isDigit(*q)) ++q;
  if (q < end && *q == '.') {
    ++q;
    while (q < end && isDigit(*q)) ++q;
  }
  if (q >= end) return false;
  out->valueEnd = q;
  return true;
}

// The first and the last value of a dictionary's /Rotate, whose first key is
// at key: when the key stands more than once, readers take the last one.
// With noteRepeats, each further entry is noted as a span of object (counted
// from base) that goes when the page turns.
bool readLastRotation(WorkingSet* set, int64_t object, const uint8_t* key, const uint8_t* closing, const uint8_t* end,
                      const uint8_t* base, bool noteRepeats, RotationValue* first, RotationValue* last) {
  if (!readRotationValue(*set, key, end, first)) return false;
  *last = *first;
  for (const uint8_t* next = findKey("/Rotate", first->valueEnd, closing); next;
       next = findKey("/Rotate", last->valueEnd, closing)) {
    if (!readRotationValue(*set, next, end, last)) return false;
    if (noteRepeats && !notePageSpan(set, SpanEdit{object, next - base, last->valueEnd - base, SPAN_DROPPED}))
      return false;
  }
  lastStatus = 0;
  return true;
}

// The page's dictionary as the walk found it: its closing ">>", its own
// /Rotate key and its buffer's end.
bool pageDictionary(const WorkingSet& set, const PageLine& line, const uint8_t** closing, const uint8_t** key,
                    const uint8_t** end) {
  if (line.dictClose) {
    *closing = line.dictClose;
    *key = line.rotateKey;
    *end = line.bufferEnd;
    return true;
  }
  const uint8_t* from;
  if (!openDictionary(set, line.objectNumber, &from, closing, end)) return false;
  *key = findKey("/Rotate", from, *closing);
  return true;
}

// The /Rotate of the ancestor that pages inherit it from, as last read: the
// pages under one node come in a row, and each would read the same bytes again.
struct InheritedRotation {
  int64_t from = 0;  // 0: none read yet
  bool present = false;
  int64_t value = 0;
};

// The page at one position: read from its source object, noted under the
// number the output gives that position.
bool readOnePage(WorkingSet* set, const PageLine& line, int64_t rotateFrom, InheritedRotation* inherited) {
  const int64_t source = line.objectNumber;
  const int64_t object = line.outputNumber;
  const uint8_t* closing;
  const uint8_t* key;
  const uint8_t* end;
  RotationValue first, last;
  if (rotateFrom != 0) {
    // inherited: the ancestor must hold the entry, the page gets one inserted
    if (inherited->from != rotateFrom) {
      const uint8_t* from;
      if (!openDictionary(*set, rotateFrom, &from, &closing, &end)) return false;
      key = findKey("/Rotate", from, closing);
      if (!key) return false;
      if (!readLastRotation(set, rotateFrom, key, closing, end, nullptr, false, &first, &last)) return false;
      *inherited = InheritedRotation{rotateFrom, last.present, last.value};
    }
    lastStatus = 0;
    if (inherited->present) set->pageRotation[object] = normaliseRotation(inherited->value);
    if (!pageDictionary(*set, line, &closing, &key, &end)) return false;
    // positions count from the buffer holding the page (an object stream's data)
    const uint8_t* image = objectBufferBase(set->source, set->xref, source);
    if (!image) return false;
    set->editStart[object] = closing - image;
    set->editEnd[object] = set->editStart[object] - 1;
    return true;
  }
  if (!pageDictionary(*set, line, &closing, &key, &end)) return false;
  const uint8_t* image = objectBufferBase(set->source, set->xref, source);
  if (!image) return false;
  if (!key) {
    lastStatus = 0;
    set->editStart[object] = closing - image;
    set->editEnd[object] = set->editStart[object] - 1;
    return true;
  }
  if (!readLastRotation(set, object, key, closing, end, image, true, &first, &last)) return false;
  set->editStart[object] = key - image;
  set->editEnd[object] = first.valueEnd - image;
  set->pageRotation[object] = normaliseRotation(last.present ? last.value : 0);
  return true;
}

bool isSwitch(const char* token, char lower) {
  return (token[0] == '/' || token[0] == '-') && (token[1] == lower || token[1] == lower - 'a' + 'A');
}

int64_t readDecimal(const char* token, size_t* i) {
  int64_t value = 0;
  while (isDigit(static_cast<uint8_t>(token[*i]))) {
    if (value < INT32_MAX) value = value * 10 + (token[*i] - '0');
    ++*i;
  }
  return value < INT32_MAX ? value : INT32_MAX;
}

void choosePositions(WorkingSet* set, int64_t first, int64_t last) {
  if (first < 0) first = 0;
  if (last > set->pageCount - 1) last = set->pageCount - 1;
  for (int64_t j = first; j <= last; ++j) set->pageSelected[j] = 1;
}

// The list after "/p": numbers, ranges "a-b", "a-" and "-b", separated by commas.
void choosePages(WorkingSet* set, const char* token) {
  const int64_t pages = set->pageCount;
  size_t i = 2;
  for (;;) {
    char c = token[i];
    if (c == '-') {
      ++i;
      if (!isDigit(static_cast<uint8_t>(token[i]))) return;
      int64_t b = readDecimal(token, &i);
      choosePositions(set, 0, b - 1);
    } else if (isDigit(static_cast<uint8_t>(c))) {
      int64_t a = readDecimal(token, &i);
      int64_t hi = a;
      bool open = false;
      if (token[i] == '-') {
        ++i;
        if (isDigit(static_cast<uint8_t>(token[i]))) {
          hi = readDecimal(token, &i);
        } else {
          open = true;
        }
      } else if (token[i] == ',') {
        ++i;
      }
      if (open) {
        if (pages >= a) choosePositions(set, a - 1, pages - 1);
      } else {
        if (a > hi) {
          int64_t t = a;
          a = hi;
          hi = t;
        }
        choosePositions(set, a - 1, hi - 1);
      }
    } else if (c == ',') {
      ++i;
    } else {
      return;
    }
  }
}

void turnChosenPages(WorkingSet* set, int32_t angle) {
  for (int64_t j = 0; j < set->pageCount; ++j) {
    if (!set->pageSelected[j]) continue;
    int64_t object = set->pageObjects[j];
    if (!pageWasRead(*set, object)) continue;
    int32_t r = (set->pageRotation[object] + angle) % 360;
    if (r == 0 || r == 90 || r == 180 || r == 270) set->pageRotation[object] = r;
  }
}

}  // namespace

int32_t normaliseRotation(int64_t value) {
  if (value % 90 != 0) return 0;
  int64_t turn = value % 360;
  return static_cast<int32_t>(turn < 0 ? turn + 360 : turn);
}

RotationResult readPageRotations(WorkingSet* set) {
  const size_t listed = set->pages.pages.count();
  InheritedRotation inherited;
  for (size_t k = 0; k < listed; ++k) {
    if (stopRequestedAt(static_cast<int64_t>(k), 0, static_cast<int64_t>(listed) - 1)) return ROTATIONS_STOPPED;
    if (platform::mappedFileCutSeen()) return ROTATIONS_FAILED;  // the rest of the source reads as zeros
    const PageLine& line = set->pages.pages[k];
    int64_t object = line.objectNumber;
    if (k >= set->pageObjects.count()) return ROTATIONS_FAILED;
    if (object == 0) break;
    if (object < 0 || object > set->highestObject) return ROTATIONS_FAILED;
    set->pageObjects[k] = line.outputNumber;
    if (line.outputNumber < 0 || line.outputNumber > set->highestObject + set->pageCopyCount) return ROTATIONS_FAILED;
    int64_t rotateFrom = (line.flags & INHERIT_ROTATE) ? line.from[FROM_ROTATE] : 0;
    if (!readOnePage(set, line, rotateFrom, &inherited)) return ROTATIONS_FAILED;
  }
  return ROTATIONS_READ;
}

void applyPageOptions(WorkingSet* set, const char* tokenText, const int32_t* tokenOffsets, int32_t tokenCount) {
  for (int64_t j = 0; j < set->pageCount; ++j) set->pageSelected[j] = 1;
  for (int32_t t = 0; t < tokenCount; ++t) {
    const char* token = tokenText + tokenOffsets[t];
    if (token[0] == 0 || token[1] == 0) continue;
    if (isSwitch(token, 'p')) {
      for (int64_t j = 0; j < set->pageCount; ++j) set->pageSelected[j] = 0;
      choosePages(set, token);
    } else if (isSwitch(token, 'r') && isDigit(static_cast<uint8_t>(token[2]))) {
      size_t i = 2;
      int64_t angle = readDecimal(token, &i);
      if (angle == 0 || angle == 90 || angle == 180 || angle == 270) turnChosenPages(set, static_cast<int32_t>(angle));
    }
  }
}
