// Where an object of the source ends: past its streams' data and its
// "endobj". Used by the writer, and the stream rule by the rebuild too.
#ifndef ORVANE_ROTATE_OBJECT_END_H
#define ORVANE_ROTATE_OBJECT_END_H

#include <cstdint>

// From just after a "stream" keyword: the position just after its
// "endstream". A direct /Length in the stream's dictionary [dictFrom, dictTo)
// is taken when "endstream" stands after that many bytes; otherwise the first
// "endstream" is searched for. nullptr when there is none. dictFrom may be
// nullptr when the dictionary is not known.
const uint8_t* passStreamData(const uint8_t* afterKeyword, const uint8_t* end, const uint8_t* dictFrom,
                              const uint8_t* dictTo);

// The byte after the "endobj" that ends the object whose bytes start at (or
// before) from; nullptr when the image ends first, a dictionary is not
// closed or a stream has no "endstream".
const uint8_t* findWrittenObjectEnd(const uint8_t* from, const uint8_t* end);

// The header "number g obj" stands at offset (white space and comments
// before it allowed), as the cross-reference says.
bool objectHeaderAt(const uint8_t* begin, const uint8_t* end, int64_t offset, int64_t number);

#endif
