#include "tool/rotate/page_shape.h"

#include <cstring>

#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/scan.h"
#include "tool/workset/object_access.h"

namespace {

const char* const kBoxKeys[BOX_KINDS] = {"/MediaBox", "/CropBox"};
const uint32_t kBoxFlags[BOX_KINDS] = {INHERIT_MEDIABOX, INHERIT_CROPBOX};
const int kBoxSlots[BOX_KINDS] = {FROM_MEDIABOX, FROM_CROPBOX};

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// A number at p: an optional sign, digits and a fraction; p left after it.
bool readReal(const uint8_t*& p, const uint8_t* end, double* value) {
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  bool digits = false;
  double v = 0;
  for (; p < end && isDigit(*p); ++p, digits = true) v = v * 10 + (*p - '0');
  if (p < end && *p == '.') {
    double scale = 0.1;
    for (++p; p < end && isDigit(*p); ++p, digits = true, scale /= 10) v += (*p - '0') * scale;
  }
  *value = negative ? -v : v;
  return digits;
}

// The value at p, or the object a reference there names: its first byte and
// its buffer's end.
bool resolveValue(const WorkingSet& set, const uint8_t** p, const uint8_t** end) {
  int64_t number;
  const uint8_t* after;
  if (!referenceAt(*p, *end, &number, &after)) return true;
  ObjectBody body;
  if (!findObjectBody(set, number, &body)) return false;
  *p = body.begin;
  *end = body.end;
  return true;
}

// The box array after the key at key, direct or by reference, each of its
// four numbers too.
bool readBox(const WorkingSet& set, const uint8_t* key, const uint8_t* end, PageBox* box) {
  const uint8_t* p = valueAfterKey(key, end);
  if (!p || !resolveValue(set, &p, &end) || p >= end || *p != '[')
    return false;
  ++p;
  double v[4];
  for (double& number : v) {
    if (skipSpaceAndComments(p, end) < 0 || p >= end) return false;
    int64_t object;
    const uint8_t* after;
    if (referenceAt(p, end, &object, &after)) {
      ObjectBody body;
      if (!findObjectBody(set, object, &body)) return false;
      const uint8_t* q = body.begin;
      if (!readReal(q, body.end, &number)) return false;
      p = after;
    } else if (!readReal(p, end, &number)) {
      return false;
    }
  }
  box->left = v[0] < v[2] ? v[0] : v[2];
  box->right = v[0] < v[2] ? v[2] : v[0];
  box->bottom = v[1] < v[3] ? v[1] : v[3];
  box->top = v[1] < v[3] ? v[3] : v[1];
  return true;
}

// The box of kind that ancestor node defines, read once for the pages in a row under it.
bool ancestorBox(const WorkingSet& set, int64_t node, int kind, InheritedBoxes* inherited, PageBox* box) {
  if (inherited->node[kind] != node) {
    inherited->node[kind] = node;
    inherited->read[kind] = false;
    ObjectBody body;
    if (findObjectBody(set, node, &body) && body.end - body.begin >= 2 && body.begin[0] == '<' &&
        body.begin[1] == '<') {
      const uint8_t* close = findDictEnd(body.begin + 2, body.end);
      const uint8_t* key = close ? findKey(kBoxKeys[kind], body.begin + 2, close) : nullptr;
      inherited->read[kind] = key && readBox(set, key, body.end, &inherited->box[kind]);
    }
  }
  *box = inherited->box[kind];
  return inherited->read[kind];
}

PageShape shapeOf(const PageBox& box) {
  double width = box.right - box.left;
  double height = box.top - box.bottom;
  if (width <= 0 || height <= 0) return SHAPE_UNKNOWN;
  return width == height ? SHAPE_SQUARE : width < height ? SHAPE_TALL : SHAPE_WIDE;
}

}  // namespace

void readPageShape(WorkingSet* set, const PageLine& line, int64_t position, InheritedBoxes* inherited) {
  ObjectBody body;
  PageBox boxes[BOX_KINDS];
  bool have[BOX_KINDS] = {false, false};
  if (findObjectBody(*set, line.objectNumber, &body) && body.end - body.begin >= 2) {
    // a page written directly in /Kids has its dictionary inside the body
    const uint8_t* from = line.dictOpen ? line.dictOpen : body.begin + 2;
    const uint8_t* close = line.dictOpen ? line.dictClose() : findDictEnd(from, body.end);
    const uint8_t* own[BOX_KINDS] = {nullptr, nullptr};
    if (close) findKeys(kBoxKeys, BOX_KINDS, from, close, own);
    for (int kind = 0; kind < BOX_KINDS; ++kind) {
      if (own[kind]) {
        have[kind] = readBox(*set, own[kind], body.end, &boxes[kind]);
      } else if (line.flags & kBoxFlags[kind]) {
        have[kind] = ancestorBox(*set, line.from[kBoxSlots[kind]], kind, inherited, &boxes[kind]);
      }
    }
  }
  lastStatus = 0;
  // what viewers show: the crop box where it lies within the media box, and
  // a page without a media box of some size as a Letter page
  const PageBox letter{0, 0, 612, 792};
  const PageBox& media = have[BOX_MEDIA] && shapeOf(boxes[BOX_MEDIA]) != SHAPE_UNKNOWN ? boxes[BOX_MEDIA] : letter;
  PageBox shown = media;
  if (have[BOX_CROP]) {
    PageBox clipped = boxes[BOX_CROP];
    if (clipped.left < media.left) clipped.left = media.left;
    if (clipped.bottom < media.bottom) clipped.bottom = media.bottom;
    if (clipped.right > media.right) clipped.right = media.right;
    if (clipped.top > media.top) clipped.top = media.top;
    if (shapeOf(clipped) != SHAPE_UNKNOWN) shown = clipped;
  }
  set->pageShape[static_cast<size_t>(position)] = shapeOf(shown);
}

PageShape turnedShape(PageShape stored, int32_t rotation) {
  if (rotation != 90 && rotation != 270) return stored;
  return stored == SHAPE_TALL ? SHAPE_WIDE : stored == SHAPE_WIDE ? SHAPE_TALL : stored;
}

PageShape shownPageShape(const WorkingSet& set, int64_t position) {
  if (position < 0 || static_cast<size_t>(position) >= set.pageShape.count()) return SHAPE_UNKNOWN;
  int64_t object = set.pageObjects[static_cast<size_t>(position)];
  return turnedShape(static_cast<PageShape>(set.pageShape[static_cast<size_t>(position)]),
                     set.pageRotation[static_cast<size_t>(object)]);
}
