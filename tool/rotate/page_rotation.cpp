#include "tool/rotate/page_rotation.h"

#include <cstring>

#include "platform/platform.h"
#include "tool/link/frontend_link.h"
#include "tool/link/stop_poll.h"
#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/object_stream.h"
#include "tool/pdfread/page_tree.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/rotate/page_copies.h"
#include "tool/rotate/page_shape.h"
#include "tool/workset/object_access.h"
#include "tool/workset/object_edits.h"

namespace {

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

// The value after the "/Rotate" key at key, in a buffer ending at end.
bool readRotationValue(const WorkingSet& set, const uint8_t* key, const uint8_t* end, RotationValue* out) {
  const uint8_t* p = valueAfterKey(key, end);
  if (!p) return false;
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

// The value readers take of a dictionary's /Rotate: the last entry of the
// key, whose key is at key. With noteRepeats, each earlier entry (from the
// dictionary's start `from` on) is noted as a span of object (counted from
// base) that goes when the page turns, so that the output has the key once.
bool readLastRotation(WorkingSet* set, int64_t object, const uint8_t* from, const uint8_t* key, const uint8_t* end,
                      const uint8_t* base, bool noteRepeats, RotationValue* last) {
  for (const uint8_t* copy = noteRepeats ? findNextKey("/Rotate", from, key) : nullptr; copy;) {
    RotationValue earlier;
    if (!readRotationValue(*set, copy, end, &earlier)) return false;
    if (!notePageSpan(set, SpanEdit{object, copy - base, earlier.valueEnd - base, SPAN_DROPPED})) return false;
    copy = findNextKey("/Rotate", earlier.valueEnd, key);
  }
  if (!readRotationValue(*set, key, end, last)) return false;
  lastStatus = 0;
  return true;
}

// The page's dictionary as the walk found it: the start of its entries, its
// closing ">>", its own /Rotate key (the last) and its buffer's end.
bool pageDictionary(const WorkingSet& set, const PageLine& line, const uint8_t** from, const uint8_t** closing,
                    const uint8_t** key, const uint8_t** end) {
  if (line.dictOpen) {
    *from = line.dictOpen;
    *closing = line.dictClose();
    *key = line.rotateKey();
    *end = line.bufferEnd;
    return true;
  }
  if (!openDictionary(set, line.objectNumber, from, closing, end)) return false;
  *key = findKey("/Rotate", *from, *closing);
  return true;
}

// The /Rotate of the ancestor that pages inherit it from, as last read: the
// pages under one node come in a row, and each would read the same bytes again.
struct InheritedRotation {
  int64_t from = 0;  // 0: none read yet
  bool present = false;
  int64_t value = 0;
  size_t nextKey = 0;  // of the walk's pages.rotateKeys
};

// The page at one position: read from its source object, noted under the
// number the output gives that position.
bool readOnePage(WorkingSet* set, const PageLine& line, int64_t rotateFrom, InheritedRotation* inherited) {
  const int64_t source = line.objectNumber;
  const int64_t object = line.outputNumber;
  const uint8_t* from;
  const uint8_t* closing;
  const uint8_t* key;
  const uint8_t* end;
  RotationValue last;
  if (rotateFrom != 0) {
    // inherited: the ancestor must hold the entry, the page gets one inserted
    if (inherited->from != rotateFrom) {
      const NodeRotateKey* noted = takeNodeRotateKey(set->pages, &inherited->nextKey, rotateFrom);
      if (noted) {
        key = noted->key;
        end = noted->key + noted->length;
      } else {
        if (!openDictionary(*set, rotateFrom, &from, &closing, &end)) return false;
        key = findKey("/Rotate", from, closing);
        if (!key) return false;
      }
      if (!readLastRotation(set, rotateFrom, key, key, end, nullptr, false, &last)) return false;
      *inherited = InheritedRotation{rotateFrom, last.present, last.value, inherited->nextKey};
    }
    lastStatus = 0;
    if (inherited->present) set->pageRotation[object] = normaliseRotation(inherited->value);
    if (!pageDictionary(*set, line, &from, &closing, &key, &end)) return false;
    // positions count from the buffer holding the page (an object stream's data)
    const uint8_t* image = objectBufferBase(set->source, set->xref, source);
    if (!image) return false;
    set->editStart[object] = closing - image;
    set->editEnd[object] = set->editStart[object] - 1;
    return true;
  }
  if (!pageDictionary(*set, line, &from, &closing, &key, &end)) return false;
  const uint8_t* image = objectBufferBase(set->source, set->xref, source);
  if (!image) return false;
  if (!key) {
    lastStatus = 0;
    set->editStart[object] = closing - image;
    set->editEnd[object] = set->editStart[object] - 1;
    return true;
  }
  if (!readLastRotation(set, object, from, key, end, image, true, &last)) return false;
  // the entry readers take is the one replaced; the earlier ones go
  set->editStart[object] = key - image;
  set->editEnd[object] = last.valueEnd - image;
  set->pageRotation[object] = normaliseRotation(last.present ? last.value : 0);
  return true;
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
  InheritedBoxes boxes;
  const bool shapes = !set->pageShape.empty();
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
    if (shapes && k < set->pageShape.count()) readPageShape(set, line, static_cast<int64_t>(k), &boxes);
  }
  return ROTATIONS_READ;
}

bool applyPageOptions(WorkingSet* set, const char* tokenText, const int32_t* tokenOffsets, int32_t tokenCount) {
  PageActions actions;
  if (!readPageActions(tokenText, tokenOffsets, tokenCount, &actions)) return false;
  applyPageActions(set, actions);
  return true;
}
