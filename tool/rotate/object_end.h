// Where an object of the source ends: past its streams' data and its
// "endobj". Used by the writer, and the stream rule by the rebuild too.
#ifndef ORVANE_ROTATE_OBJECT_END_H
#define ORVANE_ROTATE_OBJECT_END_H

#include <cstdint>

// A direct /Length that its stream's data contradicts: the value's bytes and
// the length of the data up to the line end before "endstream".
struct LengthCorrection {
  const uint8_t* valueStart = nullptr;  // nullptr: nothing to correct
  const uint8_t* valueEnd = nullptr;
  int64_t length = 0;
};

// From just after a "stream" keyword: the position just after its
// "endstream". A direct /Length in the stream's dictionary [dictFrom, dictTo)
// is taken when "endstream" stands after that many bytes; otherwise the first
// "endstream" is searched for, and a direct /Length that said otherwise goes
// to correction (when given and still empty). nullptr when there is no
// "endstream". dictFrom may be nullptr when the dictionary is not known.
const uint8_t* passStreamData(const uint8_t* afterKeyword, const uint8_t* end, const uint8_t* dictFrom,
                              const uint8_t* dictTo, LengthCorrection* correction = nullptr);

// The byte after the "endobj" that ends the object whose bytes start at (or
// before) from; nullptr when the image ends first, a dictionary is not
// closed or a stream has no "endstream". A wrong direct /Length of its
// stream goes to correction.
const uint8_t* findWrittenObjectEnd(const uint8_t* from, const uint8_t* end, LengthCorrection* correction = nullptr);

// The header "number g obj" stands at offset (white space and comments
// before it allowed), as the cross-reference says; its generation goes to
// generation when given.
bool objectHeaderAt(const uint8_t* begin, const uint8_t* end, int64_t offset, int64_t number,
                    uint32_t* generation = nullptr);

#endif
