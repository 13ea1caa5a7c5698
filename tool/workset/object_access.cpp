#include "tool/workset/object_access.h"

#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/scan.h"

namespace {

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

bool findObjectBody(const WorkingSet& set, int64_t objectNumber, ObjectBody* body) {
  const uint8_t* end = nullptr;
  const uint8_t* begin = locateObjectBody(set.source, set.xref, objectNumber, &end);
  if (!begin) return false;
  body->begin = begin;
  body->end = end;
  return true;
}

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
