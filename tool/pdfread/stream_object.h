// Reading the dictionary entries and the data of a stream object: the few
// direct values that cross-reference and object streams carry (integers,
// names, integer arrays, references) and the extent of the stream's bytes.
#ifndef ORVANE_PDFREAD_STREAM_OBJECT_H
#define ORVANE_PDFREAD_STREAM_OBJECT_H

#include <cstddef>
#include <cstdint>

#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/flate_decode.h"

constexpr int32_t DIAG_STREAM_NO_DICTIONARY = -376;
constexpr int32_t DIAG_STREAM_NO_KEYWORD = -377;
constexpr int32_t DIAG_STREAM_NO_END = -378;
constexpr int32_t DIAG_STREAM_FILTER = -379;

// Past white space and comments: the first significant byte, or end.
const uint8_t* nextSignificant(const uint8_t* p, const uint8_t* end);

// The value that follows the token at p (white space and comments first):
// the position just after it, or nullptr when it is malformed, runs into
// end or nests deeper than a reader needs. A reference "n g R" is three values.
const uint8_t* skipValue(const uint8_t* p, const uint8_t* end);

// skipValue, with a reference "n g R" taken whole.
const uint8_t* skipValueOrReference(const uint8_t* p, const uint8_t* end);

// The header "n g obj" at offset in [begin, end): the first significant
// byte after "obj", or nullptr; the header's numbers go to number and generation.
const uint8_t* openIndirectObject(const uint8_t* begin, const uint8_t* end, int64_t offset, int64_t* number,
                                  int64_t* generation);

// Where a stream's data may begin after its keyword "stream": readers take
// CR LF, LF or a lone CR, with blanks before the line end. Answers the
// candidate starts, the usual one first, at most STREAM_DATA_STARTS.
constexpr int STREAM_DATA_STARTS = 4;
int streamDataStarts(const uint8_t* afterKeyword, const uint8_t* end, const uint8_t** starts);

// The data start from which length bytes reach "endstream" (white space
// between), or nullptr when no start readers take agrees with length.
const uint8_t* dataStartAgreeingWith(const uint8_t* afterKeyword, const uint8_t* end, int64_t length);

// The data start when the length can't be trusted: past the blanks and
// line end after the keyword.
const uint8_t* lineEndDataStart(const uint8_t* afterKeyword, const uint8_t* end);

// The end of the data that runs up to the line end before the first
// "endstream" from data on; nullptr without one. endstream gets its position.
const uint8_t* dataEndBeforeEndstream(const uint8_t* data, const uint8_t* end, const uint8_t** endstream);

// A stream object whose body (its "<<") stands at body, in a buffer ending at end.
struct StreamObject {
  const uint8_t* dictFrom = nullptr;  // just after "<<"
  const uint8_t* dictTo = nullptr;    // the closing ">>"
  const uint8_t* data = nullptr;      // first byte after "stream" and its line end
  const uint8_t* dataEnd = nullptr;   // one past the data
};

// Find the dictionary and the data. declaredLength is the /Length the caller
// resolved (-1 when unknown); it is trusted only where "endstream" follows
// it, otherwise the data runs to the "endstream" found after it.
int32_t openStreamObject(const uint8_t* body, const uint8_t* end, int64_t declaredLength, StreamObject* out);

// The direct /Length of the stream's dictionary, or -1.
int64_t directStreamLength(const StreamObject& stream);

// Decode the data through its /Filter chain (any of the standard filters,
// with their /DecodeParms) into out, at most limit bytes.
int32_t decodeStreamData(const StreamObject& stream, size_t limit, DecodedData* out);

#endif
