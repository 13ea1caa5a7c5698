// The bytes of an edited tree object as the output holds them: a turned
// page's new /Rotate, the /Kids references that name copies.
#ifndef ORVANE_WRITE_EDITED_BYTES_H
#define ORVANE_WRITE_EDITED_BYTES_H

#include <cstdint>

#include "platform/block.h"
#include "tool/workset/working_set.h"

// The bytes [from, to) of the buffer base that holds number's source object,
// with number's edits: the new /Rotate of a turned page (its repeated entries
// left out) and the /Kids references that name copies.
template <typename Out>
void writeEditedBytes(const WorkingSet& set, int64_t number, const uint8_t* base, int64_t from, int64_t to, Out* out);

// Number (a copy, or an object of an object stream that leaves it) as an
// object of its own: "number generation obj", the edited dictionary, "endobj".
bool plainObjectBytes(const WorkingSet& set, int64_t number, ByteBuffer* out, uint32_t generation = 0);

#endif
