/*
 * Finds the parts of an indirect object and of the stream in it, inside a range of bytes in
 * memory. openIndirectObject steps over the object's header to its body; openStreamObject takes a
 * body, bounds the dictionary and then locates the data, trusting a length only if "endstream"
 * follows it and searching for that word otherwise. The results are pointers into the caller's
 * bytes, which must outlive them. Skipping functions answer nullptr for damaged or cut-short
 * syntax, and decodeStreamData passes a located stream on to its filters.
 */
#include "tool/pdfread/stream_object.h"

#include <cstring>

#include "tool/pdfread/scan_tokens.h"
#include "tool/pdfread/stream_filters.h"

namespace {

// Deeper nesting than this in a stream's dictionary is taken as damage.
constexpr int MAX_VALUE_DEPTH = 32;

using scan_tokens::kClasses;

inline bool isSpace(uint8_t b) { return kClasses.bits[b] & scan_tokens::CLASS_SPACE; }
// The end of the range ends a token too, and is tested first so that the byte there is never read.
bool endsToken(const uint8_t* p, const uint8_t* end) { return p == end || kClasses.bits[*p]; }

// Past white space and comments; end when nothing significant is left.
const uint8_t* skipBlank(const uint8_t* p, const uint8_t* end) {
  while (p < end) {
    if (isSpace(*p)) {
      ++p;
    } else if (*p == '%') {
      while (p < end && *p != '\r' && *p != '\n') ++p;
    } else {
      break;
    }
  }
  return p;
}

const uint8_t* skipRegularToken(const uint8_t* p, const uint8_t* end) {
  while (p < end && !kClasses.bits[*p]) ++p;
  return p;
}

const uint8_t* skipValueAt(const uint8_t* p, const uint8_t* end, int depth);

// Entries of "<<" ... ">>" or "[" ... "]" from just after the opening bracket.
const uint8_t* skipContainer(const uint8_t* p, const uint8_t* end, int depth, bool dictionary) {
  // Bounds the recursion between this function and skipValueAt. The outermost container has depth
  // 0, so 33 nested levels pass and the next one fails.
  if (depth > MAX_VALUE_DEPTH) return nullptr;
  for (;;) {
    p = skipBlank(p, end);
    if (p >= end) return nullptr;
    if (dictionary && *p == '>') return (end - p >= 2 && p[1] == '>') ? p + 2 : nullptr;
    if (!dictionary && *p == ']') return p + 1;
    // Keys and values are skipped alike, one token or container at a time, without checking that
    // they pair up. A reference such as "5 0 R" passes as three tokens.
    p = skipValueAt(p, end, depth + 1);
    if (!p) return nullptr;
  }
}

const uint8_t* skipValueAt(const uint8_t* p, const uint8_t* end, int depth) {
  p = skipBlank(p, end);
  if (p >= end) return nullptr;
  switch (*p) {
    case '<':
      if (end - p >= 2 && p[1] == '<') return skipContainer(p + 2, end, depth, true);
      while (++p < end) {  // hexadecimal string
        if (*p == '>') return p + 1;
      }
      return nullptr;
    case '[':
      return skipContainer(p + 1, end, depth, false);
    case '(': {
      int nesting = 1;
      for (++p; p < end; ++p) {
        // The byte after a backslash is stepped over, so in "(a\)b)" only the last parenthesis
        // closes the string.
        if (*p == '\\') {
          if (++p == end) return nullptr;
        } else if (*p == '(') {
          ++nesting;
        } else if (*p == ')' && --nesting == 0) {
          return p + 1;
        }
      }
      return nullptr;
    }
    case '/':
      return skipRegularToken(p + 1, end);
    // A stray closing bracket or a brace is an error here, not something to step over.
    case ')':
    case '>':
    case ']':
    case '{':
    case '}':
      return nullptr;
    default:
      // White space, comments and delimiters are dealt with above, so at least one byte is
      // consumed, which keeps skipContainer's loop moving.
      return skipRegularToken(p, end);
  }
}

// Moves p even when it fails, but writes out only on success. The number must end at a token end,
// so "12.5" is refused.
bool parseInteger(const uint8_t*& p, const uint8_t* end, int64_t* out) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const uint8_t* digits = p;
  int64_t value = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    // Tested before multiplying, so that value * 10 + 9 can't overflow.
    if (value > (INT64_MAX - 9) / 10) return false;  // far beyond anything a file can mean
    value = value * 10 + (*p++ - '0');
  }
  if (p == digits || !endsToken(p, end)) return false;
  *out = negative ? -value : value;
  return true;
}

}  // namespace

const uint8_t* skipValue(const uint8_t* p, const uint8_t* end) { return skipValueAt(p, end, 0); }

const uint8_t* nextSignificant(const uint8_t* p, const uint8_t* end) { return skipBlank(p, end); }

const uint8_t* skipValueOrReference(const uint8_t* p, const uint8_t* end) {
  const uint8_t* after = skipValue(p, end);
  int64_t number, generation;
  // For "12 0 R" the first skip passed only "12"; the two below pass the generation and the "R".
  if (!after || !readReferenceValue(p, end, &number, &generation)) return after;
  after = skipValue(after, end);
  return after ? skipValue(after, end) : nullptr;
}

const uint8_t* openIndirectObject(const uint8_t* begin, const uint8_t* end, int64_t offset, int64_t* number,
                                  int64_t* generation) {
  if (offset < 0 || offset >= end - begin) return nullptr;
  const uint8_t* p = skipBlank(begin + offset, end);
  // The digit test comes first because parseInteger would also accept a sign, which an object
  // header can't have.
  if (p >= end || *p < '0' || *p > '9' || !parseInteger(p, end, number)) return nullptr;
  p = skipBlank(p, end);
  if (p >= end || *p < '0' || *p > '9' || !parseInteger(p, end, generation)) return nullptr;
  p = skipBlank(p, end);
  // "obj<<" passes, since "<" ends the token, while "object" does not.
  if (end - p < 3 || std::memcmp(p, "obj", 3) != 0 || !endsToken(p + 3, end)) return nullptr;
  p = skipBlank(p + 3, end);
  return p < end ? p : nullptr;
}

namespace {

const char ENDSTREAM[] = "endstream";
constexpr size_t ENDSTREAM_LENGTH = sizeof ENDSTREAM - 1;

const uint8_t* findEndstream(const uint8_t* from, const uint8_t* end) {
  while (size_t(end - from) >= ENDSTREAM_LENGTH) {
    // Looks only at positions where the whole word still fits: with 20 bytes left, the first 12.
    const void* hit = std::memchr(from, 'e', size_t(end - from) - ENDSTREAM_LENGTH + 1);
    if (!hit) return nullptr;
    const uint8_t* q = static_cast<const uint8_t*>(hit);
    if (std::memcmp(q, ENDSTREAM, ENDSTREAM_LENGTH) == 0) return q;
    from = q + 1;
  }
  return nullptr;
}

// White space other than a line end, as writers put it after "stream".
bool isStreamBlank(uint8_t b) { return b == ' ' || b == '\t' || b == '\f' || b == 0; }

}  // namespace

// Lists the possible data starts, the likeliest first, for the caller to test against a length.
// After "stream", a blank, CR and LF there are three: right behind the keyword, behind the LF, and
// behind the CR. That is the most there can be, and starts needs room for them.
int streamDataStarts(const uint8_t* afterKeyword, const uint8_t* end, const uint8_t** starts) {
  int count = 0;
  const uint8_t* p = afterKeyword;
  // blanks before the line end are taken only where a line end follows them
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      while (p < end && isStreamBlank(*p)) ++p;
      if (p == afterKeyword || p >= end || (*p != '\r' && *p != '\n')) break;
    }
    const uint8_t* q = p;
    if (q < end && *q == '\r') ++q;
    if (q < end && *q == '\n') ++q;
    starts[count++] = q;
    // a lone CR before data that begins with LF
    if (q - p == 2) starts[count++] = p + 1;
  }
  return count;
}

namespace {

// "endstream" stands after length bytes of data from start and any blanks.
bool endstreamAfter(const uint8_t* start, const uint8_t* end, int64_t length) {
  // Compared before the addition, so a huge length can't carry the pointer out of the range.
  if (length > end - start) return false;
  const uint8_t* after = start + length;
  while (after < end && isSpace(*after)) ++after;
  return size_t(end - after) >= ENDSTREAM_LENGTH && std::memcmp(after, ENDSTREAM, ENDSTREAM_LENGTH) == 0;
}

}  // namespace

const uint8_t* dataStartAgreeingWith(const uint8_t* afterKeyword, const uint8_t* end, int64_t length) {
  if (length < 0) return nullptr;
  // the first start, the one nearly every file means, before the others are sought
  const uint8_t* first = afterKeyword;
  if (first < end && *first == '\r') ++first;
  if (first < end && *first == '\n') ++first;
  if (endstreamAfter(first, end, length)) return first;
  const uint8_t* starts[STREAM_DATA_STARTS];
  int count = streamDataStarts(afterKeyword, end, starts);
  // Begins at 1 because the first start listed is the one already tried above.
  for (int k = 1; k < count; ++k) {
    if (endstreamAfter(starts[k], end, length)) return starts[k];
  }
  return nullptr;
}

// Used when no length can decide between the starts. Blanks are skipped only if a line end follows
// them; otherwise they belong to the data.
const uint8_t* lineEndDataStart(const uint8_t* afterKeyword, const uint8_t* end) {
  const uint8_t* p = afterKeyword;
  while (p < end && isStreamBlank(*p)) ++p;
  if (p >= end || (*p != '\r' && *p != '\n')) p = afterKeyword;
  if (p < end && *p == '\r') ++p;
  if (p < end && *p == '\n') ++p;
  return p;
}

// Takes the first "endstream" at or after data and drops one line end before it, LF first and then
// CR, so "abc", CR, LF gives three bytes. endstream is set to the word itself, and empty data
// gives an end equal to data.
const uint8_t* dataEndBeforeEndstream(const uint8_t* data, const uint8_t* end, const uint8_t** endstream) {
  const uint8_t* stop = findEndstream(data, end);
  if (!stop) return nullptr;
  *endstream = stop;
  if (stop > data && stop[-1] == '\n') --stop;
  if (stop > data && stop[-1] == '\r') --stop;
  return stop;
}

int32_t openStreamObject(const uint8_t* body, const uint8_t* end, int64_t declaredLength, StreamObject* out) {
  const uint8_t* p = skipBlank(body, end);
  if (end - p < 2 || p[0] != '<' || p[1] != '<') return DIAG_STREAM_NO_DICTIONARY;
  const uint8_t* afterDict = skipValue(p, end);
  if (!afterDict) return DIAG_STREAM_NO_DICTIONARY;
  out->dictFrom = p + 2;
  out->dictTo = afterDict - 2;
  p = skipBlank(afterDict, end);
  if (size_t(end - p) < 6 || std::memcmp(p, "stream", 6) != 0) return DIAG_STREAM_NO_KEYWORD;
  p += 6;
  // A negative length means the caller has none. The dictionary bounds must be set by now, as
  // directStreamLength reads them; if it also finds none, its -1 makes the next test fail and the
  // search below takes over.
  if (declaredLength < 0) declaredLength = directStreamLength(*out);
  if (const uint8_t* data = dataStartAgreeingWith(p, end, declaredLength)) {
    out->data = data;
    out->dataEnd = data + declaredLength;
    return 0;
  }
  // a wrong or missing /Length: the data ends at the line end before "endstream"
  out->data = lineEndDataStart(p, end);
  const uint8_t* endstream;
  out->dataEnd = dataEndBeforeEndstream(out->data, end, &endstream);
  return out->dataEnd ? 0 : DIAG_STREAM_NO_END;
}

// Answers -1 for a length that is missing, indirect, negative or no integer. The reference test
// comes first so that the object number in "12 0 R" isn't taken for a length.
int64_t directStreamLength(const StreamObject& stream) {
  const uint8_t* value = dictionaryValue(stream.dictFrom, stream.dictTo, "/Length");
  int64_t number, generation, length;
  if (!value || readReferenceValue(value, stream.dictTo, &number, &generation)) return -1;
  if (!readIntegerValue(value, stream.dictTo, &length) || length < 0) return -1;
  return length;
}

// The limit holds for each filter's output, so a large intermediate result fails even if the final
// data would be small.
int32_t decodeStreamData(const StreamObject& stream, size_t limit, DecodedData* out) {
  return decodeStreamFilters(stream, limit, out);
}
