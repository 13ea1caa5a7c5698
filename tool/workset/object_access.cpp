#include "tool/workset/object_access.h"

#include "tool/pdfread/object_lookup.h"

bool findObjectBody(const WorkingSet& set, int64_t objectNumber, ObjectBody* body) {
  const uint8_t* end = nullptr;
  const uint8_t* begin = locateObjectBody(set.source, set.xref, objectNumber, &end);
  if (!begin) return false;
  body->begin = begin;
  body->end = end;
  return true;
}
