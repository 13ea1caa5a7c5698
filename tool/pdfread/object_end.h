// Where an object of the source ends: past its streams' data and its
// "endobj". Used by the writer, and the stream rule by the rebuild too.
#ifndef ORVANE_PDFREAD_OBJECT_END_H
#define ORVANE_PDFREAD_OBJECT_END_H

#include <cstdint>

#include "tool/pdfread/scan.h"

// A /Length that readers could not take for the stream's data as it stands:
// the value's bytes (both at the dictionary's ">>" when there is no /Length,
// for an entry to go in) and the length of the data up to the line end
// before "endstream". A reference is reported with its object number, for
// the caller to check the value it resolves to against the data.
struct LengthCorrection {
  const uint8_t* valueStart = nullptr;  // nullptr: nothing to correct
  const uint8_t* valueEnd = nullptr;
  int64_t length = 0;
  int64_t lengthObject = -1;             // the value is "lengthObject g R"
  const uint8_t* afterKeyword = nullptr;  // just after "stream"
  const uint8_t* passed = nullptr;        // just after the "endstream" that was searched for
  // A stream without "endstream" before its object's "endobj": where its
  // data ends, for the keyword to be written there (nullptr: it has one).
  const uint8_t* endstreamAt = nullptr;
};

// What a scan that goes forward through one image found of "endstream": the
// first one at or after from (nullptr: none up to the image's end).
struct EndstreamMemo {
  const uint8_t* from = nullptr;
  const uint8_t* found = nullptr;
};

// What the scans of one image learnt, so that no stretch of it is searched
// twice: the first "endstream" from a position, the earliest literal
// string found to run to the image's end (the strings after it would too:
// their openings are then passed like other bytes), and the strings within
// dictionaries that run to the image's end.
struct ScanMemo {
  EndstreamMemo endstream;
  UnclosedStrings dictionaryStrings;
  const uint8_t* unclosedString = nullptr;
  bool stringsClose(const uint8_t* p) const { return !unclosedString || p < unclosedString; }
  void noteUnclosed(const uint8_t* p) {
    if (!unclosedString || p < unclosedString) unclosedString = p;
  }
};

// From just after a "stream" keyword: the position just after its
// "endstream". A direct /Length in the stream's dictionary [dictFrom, dictTo)
// is taken when "endstream" stands after that many bytes from any start of
// the data that readers take; otherwise the first "endstream" is searched
// for, and a /Length that is missing, indirect or says otherwise goes to
// correction (when given and still empty). A stream whose object's "endobj"
// comes before any "endstream" ends where readers end it: after its /Length
// when "endobj" follows that; else, when there is no "endstream" or the first
// one lies past bound (where the next object begins, when known), at the
// last line end before "endobj". The answer is then that end, and
// correction->endstreamAt says it. nullptr when there is no end. dictFrom
// may be nullptr when the dictionary is not known. A scan that calls it from
// one position of the image to later ones passes memo.
const uint8_t* passStreamData(const uint8_t* afterKeyword, const uint8_t* end, const uint8_t* dictFrom,
                              const uint8_t* dictTo, LengthCorrection* correction = nullptr,
                              const uint8_t* bound = nullptr, EndstreamMemo* memo = nullptr);

// The byte after the "endobj" that ends the object whose bytes start at (or
// before) from; nullptr when the image ends first, a dictionary is not
// closed or a stream has no "endstream". A wrong direct /Length of its
// stream goes to correction.
const uint8_t* findWrittenObjectEnd(const uint8_t* from, const uint8_t* end, LengthCorrection* correction = nullptr,
                                    const uint8_t* bound = nullptr, ScanMemo* memo = nullptr);

// The header "number g obj" stands at offset (white space and comments
// before it allowed), as the cross-reference says; its generation goes to
// generation when given.
bool objectHeaderAt(const uint8_t* begin, const uint8_t* end, int64_t offset, int64_t number,
                    uint32_t* generation = nullptr);

#endif
