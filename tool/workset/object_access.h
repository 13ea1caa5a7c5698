// Finding an object's body by its number, for the rotation stages and the
// writer. Every lookup by number goes through here.
#ifndef ORVANE_WORKSET_OBJECT_ACCESS_H
#define ORVANE_WORKSET_OBJECT_ACCESS_H

#include <cstdint>

#include "tool/workset/working_set.h"

struct ObjectBody {
  const uint8_t* begin = nullptr;  // first significant byte after "obj"
  const uint8_t* end = nullptr;    // end of the buffer that holds it
};

// False (code in lastStatus) when the object is not listed, is free, or its
// header does not stand where the cross-reference says.
bool findObjectBody(const WorkingSet& set, int64_t objectNumber, ObjectBody* body);

// A reference "n g R" at p (which must lie before end), with any white space
// or comments between its parts: its number and the byte after the "R".
bool referenceAt(const uint8_t* p, const uint8_t* end, int64_t* number, const uint8_t** after);

#endif
