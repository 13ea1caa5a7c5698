#include "tool/repair/repair_rules.h"

#include <cstring>

#include "tool/pdfread/object_end.h"
#include "tool/pdfread/pdf_types.h"
#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"

namespace {

bool isBlank(uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }
bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }
// The byte after a keyword: it must end there.
bool endsToken(const uint8_t* p, const uint8_t* end) { return p == end || isBlank(*p) || isDelimiter(*p); }

bool keywordAt(const uint8_t* p, const uint8_t* end, const char* word) {
  const size_t length = std::strlen(word);
  return static_cast<size_t>(end - p) >= length && std::memcmp(p, word, length) == 0 && endsToken(p + length, end);
}

// Digits from p; the position after them, or nullptr when there are none.
const uint8_t* passDigits(const uint8_t* p, const uint8_t* end) {
  const uint8_t* from = p;
  while (p < end && isDigit(*p)) ++p;
  return p == from ? nullptr : p;
}

const uint8_t* passBlanks(const uint8_t* p, const uint8_t* end) {
  while (p < end && isBlank(*p)) ++p;
  return p;
}

// "n g obj" at p: the position after "obj", or nullptr.
const uint8_t* passObjectHeader(const uint8_t* p, const uint8_t* end) {
  p = passDigits(p, end);
  if (!p || p == end || !isBlank(*p)) return nullptr;
  p = passDigits(passBlanks(p, end), end);
  if (!p || p == end || !isBlank(*p)) return nullptr;
  p = passBlanks(p, end);
  return keywordAt(p, end, "obj") ? p + 3 : nullptr;
}

// The longest /ID array a trailer carries over: two strings of 64 hex digits and room.
constexpr ptrdiff_t LONGEST_ID = 320;

}  // namespace

bool startsNextPart(const uint8_t* p, const uint8_t* end) {
  if (p >= end) return false;
  switch (*p) {
    case 'x':
      return keywordAt(p, end, "xref");
    case 't':
      return keywordAt(p, end, "trailer");
    case 's':
      return keywordAt(p, end, "startxref");
    default:
      return isDigit(*p) && passObjectHeader(p, end) != nullptr;
  }
}

// Where the next object header, "xref", "trailer" or "startxref" begins
// after the header of an object, at a token's start; nullptr when none does.
const uint8_t* nextPartAfter(const uint8_t* header, const uint8_t* end) {
  const uint8_t* p = header;
  while (p < end && !isBlank(*p) && !isDelimiter(*p)) ++p;  // past the object's own number
  for (;;) {
    while (p < end && (isBlank(*p) || isDelimiter(*p))) ++p;
    if (p >= end) return nullptr;
    if (startsNextPart(p, end)) return p;
    while (p < end && !isBlank(*p) && !isDelimiter(*p)) ++p;
  }
}

const uint8_t* openObjectEnd(const uint8_t* header, const uint8_t* end, UnclosedStrings* strings) {
  const uint8_t* p = passObjectHeader(header, end);
  if (!p) return nullptr;
  const uint8_t* valueEnd = nullptr;
  const uint8_t* dictFrom = nullptr;
  const uint8_t* dictTo = nullptr;
  for (;;) {
    p = nextSignificant(p, end);
    if (p >= end) return valueEnd;
    if (startsNextPart(p, end)) return valueEnd ? p : nullptr;
    if (keywordAt(p, end, "endobj")) return nullptr;  // not open: it has its end
    if (end - p >= 2 && p[0] == '<' && p[1] == '<') {
      const uint8_t* close = findDictEnd(p + 2, end, strings);
      if (!close) return nullptr;
      dictFrom = p + 2;
      dictTo = close;
      p = close + 2;
    } else if (keywordAt(p, end, "stream")) {
      bool own = dictTo && nextSignificant(dictTo + 2, end) == p;
      p = passStreamData(p + 6, end, own ? dictFrom : nullptr, dictTo);
      if (!p) return nullptr;
    } else if (*p == '(') {
      const uint8_t* close = skipLiteralString(p, end);
      if (!close) return nullptr;
      p = close + 1;
    } else {
      const uint8_t* after = skipValue(p, end);
      p = after && after > p ? after : p + 1;
    }
    valueEnd = p;
  }
}

bool typedAsCatalog(const uint8_t* from, const uint8_t* to) {
  return valueIsName(dictionaryValue(from, to, "/Type"), to, "/Catalog");
}

bool namesPageTree(const uint8_t* from, const uint8_t* to, int64_t* pagesNumber) {
  if (!containsText(from, to, "Pages") && !containsText(from, to, "#")) return false;
  const uint8_t* value = dictionaryValue(from, to, "/Pages");
  int64_t generation;
  return value && readReferenceValue(value, to, pagesNumber, &generation);
}

bool isPageTreeNode(const uint8_t* from, const uint8_t* to) {
  return valueIsName(dictionaryValue(from, to, "/Type"), to, "/Pages") || dictionaryValue(from, to, "/Kids");
}

bool treeMemberParent(const uint8_t* from, const uint8_t* to, int64_t* parent, bool* node, int64_t* count) {
  if (!containsText(from, to, "/Parent") && !containsText(from, to, "#")) return false;
  static const char* const KEYS[] = {"/Type", "/Parent", "/Count"};
  const uint8_t* found[3];
  findKeys(KEYS, 3, from, to, found);
  if (!found[0] || !found[1]) return false;
  const uint8_t* type = valueAfterKey(found[0], to);
  *node = valueIsName(type, to, "/Pages");
  if (!*node && !valueIsName(type, to, "/Page")) return false;
  int64_t generation;
  if (!readReferenceValue(valueAfterKey(found[1], to), to, parent, &generation)) return false;
  const uint8_t* counted = *node && found[2] ? valueAfterKey(found[2], to) : nullptr;
  // (a count beyond what a file may number is no count)
  if (!counted || !readIntegerValue(counted, to, count) || *count < 0 || *count > MAX_OBJECT_NUMBER) *count = 0;
  return true;
}

bool readOldTrailer(const uint8_t* from, const uint8_t* to, OldTrailer* out) {
  static const char* const KEYS[] = {"/Root", "/Info", "/ID"};
  const uint8_t* found[3];
  findKeys(KEYS, 3, from, to, found);
  OldTrailer read;
  if (!found[0] || !readReferenceValue(valueAfterKey(found[0], to), to, &read.rootNumber, &read.rootGeneration))
    return false;
  if (found[1] && !readReferenceValue(valueAfterKey(found[1], to), to, &read.infoNumber, &read.infoGeneration))
    read.infoNumber = -1;
  if (found[2]) {
    const uint8_t* value = valueAfterKey(found[2], to);
    const uint8_t* after = value && value < to && *value == '[' ? skipValue(value, to) : nullptr;
    if (after && after - value <= LONGEST_ID) {
      read.idFrom = value;
      read.idTo = after;
    }
  }
  *out = read;
  return true;
}

bool lastOldTrailerIn(const uint8_t* from, const uint8_t* to, OldTrailer* out) {
  bool found = false;
  while (to - from > 7) {
    const void* hit = std::memchr(from, 't', static_cast<size_t>(to - from) - 7);
    if (!hit) break;
    const uint8_t* q = static_cast<const uint8_t*>(hit);
    from = q + 1;
    if (!keywordAt(q, to, "trailer")) continue;
    const uint8_t* open = nextSignificant(q + 7, to);
    if (to - open < 2 || open[0] != '<' || open[1] != '<') continue;
    const uint8_t* close = findDictEnd(open + 2, to);
    if (close && readOldTrailer(open + 2, close, out)) found = true;
  }
  return found;
}

const uint8_t* declaredHeader(const uint8_t* begin, const uint8_t* firstObject) {
  const uint8_t* p = begin;
  while (firstObject - p >= 8) {
    const void* hit = std::memchr(p, '%', static_cast<size_t>(firstObject - p) - 7);
    if (!hit) return nullptr;
    const uint8_t* q = static_cast<const uint8_t*>(hit);
    if (std::memcmp(q, "%PDF-", 5) == 0 && isDigit(q[5]) && q[6] == '.' && isDigit(q[7])) return q;
    p = q + 1;
  }
  return nullptr;
}

