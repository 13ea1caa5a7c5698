#include "tool/pdfread/object_end.h"

#include <cstring>

#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/pdf_types.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"

namespace {

constexpr size_t ENDSTREAM_LENGTH = 9;  // "endstream"

// White space: NUL, TAB, LF, FF, CR and SPACE, as one test of a bit mask.
inline bool isBlank(uint8_t b) {
  return b <= 32 && ((UINT64_C(1) << b) & ((UINT64_C(1) << 0) | (UINT64_C(1) << 9) | (UINT64_C(1) << 10) |
                                           (UINT64_C(1) << 12) | (UINT64_C(1) << 13) | (UINT64_C(1) << 32)));
}

// The first "endobj" in [from, to), or nullptr.
const uint8_t* findEndobj(const uint8_t* from, const uint8_t* to) {
  while (to - from >= 6) {
    const void* hit = std::memchr(from, 'e', static_cast<size_t>(to - from) - 5);
    if (!hit) return nullptr;
    const uint8_t* q = static_cast<const uint8_t*>(hit);
    if (std::memcmp(q, "endobj", 6) == 0) return q;
    from = q + 1;
  }
  return nullptr;
}

// Past the white space from p, at most to to.
const uint8_t* nextBlankEnd(const uint8_t* p, const uint8_t* to) {
  while (p < to && isBlank(*p)) ++p;
  return p;
}

}  // namespace

namespace {

// The first "endstream" in [data, limit): the end of the data before its line
// end, *hit the keyword. A scan that goes forward through one image keeps in
// memo the last search to the image's end, so that no stretch is searched twice.
const uint8_t* endstreamFrom(const uint8_t* data, const uint8_t* limit, const uint8_t* end, EndstreamMemo* memo,
                             const uint8_t** hit) {
  *hit = nullptr;
  if (memo && limit == end && memo->from && memo->from <= data && (!memo->found || memo->found >= data)) {
    if (!memo->found) return nullptr;
    const uint8_t* stop = memo->found;
    *hit = stop;
    if (stop > data && stop[-1] == '\n') --stop;
    if (stop > data && stop[-1] == '\r') --stop;
    return stop;
  }
  const uint8_t* stop = dataEndBeforeEndstream(data, limit, hit);
  if (memo && limit == end) *memo = EndstreamMemo{data, *hit};
  return stop;
}

}  // namespace

const uint8_t* passStreamData(const uint8_t* afterKeyword, const uint8_t* end, const uint8_t* dictFrom,
                              const uint8_t* dictTo, LengthCorrection* correction, const uint8_t* bound,
                              EndstreamMemo* memo) {
  const uint8_t* value = dictFrom ? dictionaryValue(dictFrom, dictTo, "/Length") : nullptr;
  int64_t length = -1, number = -1, generation;
  bool reference = value && readReferenceValue(value, dictTo, &number, &generation);
  if (value && !reference && readIntegerValue(value, dictTo, &length)) {
    if (const uint8_t* data = dataStartAgreeingWith(afterKeyword, end, length)) {
      const uint8_t* after = data + length;
      while (after < end && isBlank(*after)) ++after;
      return after + ENDSTREAM_LENGTH;
    }
  }
  const uint8_t* data = lineEndDataStart(afterKeyword, end);
  // an "endstream" past where the next object begins is that object's: it is
  // sought there only when nothing ends this one before
  const uint8_t* limit = bound && bound > data && bound < end ? bound : end;
  const uint8_t* hit = nullptr;
  const uint8_t* stop = endstreamFrom(data, limit, end, memo, &hit);
  const uint8_t* endobj = findEndobj(data, hit ? hit : limit);
  if (!hit && !endobj && limit != end) {
    stop = endstreamFrom(data, end, end, memo, &hit);
    endobj = findEndobj(data, hit ? hit : end);
  }
  // no "endstream" before the object's "endobj" (missing or misspelled): the
  // data is what its /Length says when "endobj" follows it, else it runs to
  // the last line end before "endobj"; a stream holding "endobj" itself ends
  // at the "endstream" after it
  const uint8_t* endstreamAt = nullptr;
  if (endobj) {
    const uint8_t* stated = length >= 0 && length <= endobj - data ? data + length : nullptr;
    if (stated && nextBlankEnd(stated, endobj) == endobj) {
      endstreamAt = stated;
    } else if (!hit) {
      endstreamAt = endobj;
      if (endstreamAt > data && endstreamAt[-1] == '\n') --endstreamAt;
      if (endstreamAt > data && endstreamAt[-1] == '\r') --endstreamAt;
    }
    if (endstreamAt) stop = endstreamAt;
  }
  if (!stop) return nullptr;
  const uint8_t* passed = endstreamAt ? endstreamAt : hit + ENDSTREAM_LENGTH;
  // a /Length that says otherwise, or none, is set right
  const bool wrong = !endstreamAt || reference || stop - data != length;
  if (dictFrom && correction && !correction->valueStart && !correction->endstreamAt) {
    correction->endstreamAt = endstreamAt;
    if (wrong) {
      const uint8_t* valueEnd = value ? skipValue(value, dictTo) : dictTo;
      if (reference) {
        valueEnd = nextSignificant(skipValue(skipValue(value, dictTo), dictTo), dictTo) + 1;
        correction->lengthObject = number;
      }
      correction->valueStart = value ? value : dictTo;
      correction->valueEnd = valueEnd && valueEnd <= dictTo ? valueEnd : dictTo;
      correction->length = stop - data;
      correction->afterKeyword = afterKeyword;
    }
    correction->passed = passed;
  }
  return passed;
}

const uint8_t* findWrittenObjectEnd(const uint8_t* from, const uint8_t* end, LengthCorrection* correction,
                                    const uint8_t* bound, ScanMemo* memo) {
  const uint8_t* p = from;
  const uint8_t* dictFrom = nullptr;
  const uint8_t* dictTo = nullptr;
  // once a string runs to the image's end, later ones would too: their
  // openings are passed like other bytes, so that the scan stays linear
  // (over every object of the image, when the caller keeps a memo)
  ScanMemo scratch;
  if (!memo) memo = &scratch;
  bool hexClose = true;
  for (;;) {
    while (p < end) {
      if (isBlank(*p)) {
        ++p;
      } else if (*p == '%') {
        while (p < end && *p != '\r' && *p != '\n') ++p;
      } else {
        break;
      }
    }
    if (p >= end) return nullptr;
    const ptrdiff_t remaining = end - p;
    switch (*p) {
      case 'e':
        // "endobj" counts only with a byte after it
        if (remaining > 6 && std::memcmp(p, "endobj", 6) == 0) return p + 6;
        break;
      case '<':
        if (remaining > 4 && p[1] == '<') {
          const uint8_t* close = findDictEnd(p + 2, end, &memo->dictionaryStrings);
          if (!close) return nullptr;
          dictFrom = p + 2;
          dictTo = close;
          p = close;  // its ">>" is passed byte by byte below
          continue;
        }
        if (hexClose) {
          // "endobj" or a "%" inside a hexadecimal string ends nothing
          const void* close = std::memchr(p + 1, '>', static_cast<size_t>(remaining - 1));
          if (close) {
            p = static_cast<const uint8_t*>(close) + 1;
            continue;
          }
          hexClose = false;
        }
        break;
      case '(':
        if (memo->stringsClose(p)) {
          // nor inside a literal string, with its nesting and escapes
          const uint8_t* close = skipLiteralString(p, end);
          if (close) {
            p = close + 1;
            continue;
          }
          memo->noteUnclosed(p);
        }
        break;
      case 's':
        // the "stream" of an "endstream" (one whose stream keyword is damaged) starts nothing
        if (remaining > 15 && std::memcmp(p, "stream", 6) == 0 &&
            !(p - from >= 3 && std::memcmp(p - 3, "end", 3) == 0)) {
          // the dictionary's /Length counts only when "stream" follows that dictionary
          bool own = dictTo && nextSignificant(dictTo + 2, end) == p;
          p = passStreamData(p + 6, end, own ? dictFrom : nullptr, dictTo, correction, bound, &memo->endstream);
          if (!p) return nullptr;
          continue;
        }
        break;
      default:
        break;
    }
    ++p;
  }
}

namespace {

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// "number g obj" with single blanks, the way nearly every writer puts it.
bool plainHeaderAt(const uint8_t* p, const uint8_t* end, int64_t number, uint32_t* generation) {
  int64_t read = 0;
  const uint8_t* q = p;
  while (q < end && isDigit(*q) && read <= MAX_OBJECT_NUMBER) read = read * 10 + (*q++ - '0');
  if (q == p || read != number || q >= end || *q++ != ' ') return false;
  const uint8_t* digits = q;
  uint32_t gen = 0;
  while (q < end && isDigit(*q) && q - digits < 6) gen = gen * 10 + static_cast<uint32_t>(*q++ - '0');
  if (q == digits || end - q < 5 || q[0] != ' ' || q[1] != 'o' || q[2] != 'b' || q[3] != 'j') return false;
  if (!isBlank(q[4]) && !isDelimiter(q[4])) return false;
  *generation = gen;
  return true;
}

}  // namespace

bool objectHeaderAt(const uint8_t* begin, const uint8_t* end, int64_t offset, int64_t number, uint32_t* generation) {
  if (offset < 0 || offset >= end - begin) return false;
  // "2 0 obj" inside "12 0 obj" is the header of another object
  if (offset > 0 && isDigit(begin[offset]) && isDigit(begin[offset - 1])) return false;
  uint32_t gen = 0;
  if (plainHeaderAt(begin + offset, end, number, &gen)) {
    if (generation) *generation = gen;
    return true;
  }
  int32_t saved = lastStatus;
  bool found = openObject(begin, end, offset, number) != nullptr;
  if (found && generation) {
    const uint8_t* p = begin + offset;
    readNumber(p, end);
    int64_t read = readNumber(p, end);
    *generation = read < 0 ? 0 : static_cast<uint32_t>(read);
  }
  lastStatus = saved;
  return found;
}
