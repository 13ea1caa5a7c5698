#include "tool/rotate/object_access.h"

#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/scan.h"

bool findObjectBody(const WorkingSet& set, int64_t objectNumber, ObjectBody* body) {
  int64_t offset = lookupObject(set.xref, objectNumber);
  if (offset < 0) return false;
  const uint8_t* begin = openObject(set.source.begin(), set.source.end(), offset, objectNumber);
  if (!begin) return false;
  body->begin = begin;
  body->end = set.source.end();
  return true;
}
