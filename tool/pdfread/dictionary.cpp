#include "tool/pdfread/dictionary.h"

#include <cstring>

#include "tool/pdfread/scan.h"
#include "tool/pdfread/scan_tokens.h"

using namespace scan_tokens;

namespace {

// The next token in key position among the dictionary's own entries, from
// p: its first byte, with *tokenEnd just past it; nullptr with *failure set
// when the dictionary or the range ends first. Non-names in key position
// are passed over.
SCAN_INLINE const uint8_t* nextKeyToken(const uint8_t* p, const uint8_t* to, const uint8_t** tokenEnd, int32_t* failure) {
  *failure = -2;
  while (true) {
    p = skipFiller(p, to);
    if (!p) return nullptr;
    uint8_t c = *p;
    if (c == '>') {
      if (p + 1 < to && p[1] == '>') return nullptr;  // the dictionary ends here
      ++p;
      continue;
    }
    if (c != '/') {
      // not a key where a key belongs: pass over it and look again
      const uint8_t* next = skipValue(p, to);
      if (!next) return nullptr;
      p = next == p ? p + 1 : next;
      continue;
    }
    *tokenEnd = skipRegular(p + 1, to);
    return p;
  }
}

// Where the entries of a dictionary begin: a range handed over from the
// dictionary's own "<<" is taken as its inside.
const uint8_t* entriesStart(const uint8_t* from, const uint8_t* to) {
  const uint8_t* p = skipFiller(from, to);
  if (p && p + 1 < to && p[0] == '<' && p[1] == '<') p += 2;
  return p;
}

int hexDigit(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

// From a "#" in a name token that ends at e: the rest, its escapes read,
// spells want. A "#" without two hex digits is itself, as readers take it.
bool escapedRestReads(const uint8_t* p, const uint8_t* e, const char* want) {
  while (p < e) {
    int byte = *p++;
    if (byte == '#' && e - p >= 2 && hexDigit(p[0]) >= 0 && hexDigit(p[1]) >= 0) {
      byte = hexDigit(p[0]) * 16 + hexDigit(p[1]);
      p += 2;
    }
    if (*want == 0 || static_cast<uint8_t>(*want) != byte) return false;
    ++want;
  }
  return *want == 0;
}

// A plain comparison; the escapes are read only from a "#" where the bytes
// differ, so a name without one costs nothing more. A token's bytes are
// never NUL (white space ends it), so the name's terminator ends the loop.
SCAN_INLINE bool tokenReads(const uint8_t* p, const uint8_t* e, const char* name) {
  const size_t length = static_cast<size_t>(e - p);
  for (size_t i = 0; i < length; ++i)
    if (static_cast<uint8_t>(name[i]) != p[i]) return p[i] == '#' && escapedRestReads(p + i, e, name + i);
  return name[length] == 0;
}

// The key token [p, e) reads as key and no ")" follows it.
SCAN_INLINE bool tokenIsKey(const uint8_t* p, const uint8_t* e, const uint8_t* to, const char* key) {
  return tokenReads(p, e, key) && (e == to || *e != ')');
}

// The entries of key from p, the first one (first) or the last one: its
// first byte, *keyEnd just past its name; *status as findKey tells it.
SCAN_INLINE const uint8_t* searchKey(const char* key, const uint8_t* p, const uint8_t* to, bool first,
                                     const uint8_t** keyEnd, int32_t* status) {
  *status = -2;
  if (!p) return nullptr;
  const uint8_t* last = nullptr;
  while (true) {
    const uint8_t* e = nullptr;
    p = nextKeyToken(p, to, &e, status);
    if (!p) break;
    if (tokenIsKey(p, e, to, key)) {
      last = p;
      *keyEnd = e;
      if (first) break;
    }
    if (e >= to) {
      *status = -3;
      break;
    }
    p = skipValue(e, to);
    if (!p) break;
  }
  if (last) *status = 0;
  return last;
}

const uint8_t* blank(const uint8_t* p, const uint8_t* end) {
  p = skipFiller(p, end);
  return p ? p : end;
}

bool parseInteger(const uint8_t*& p, const uint8_t* end, int64_t* out) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const uint8_t* digits = p;
  int64_t value = 0;
  while (p < end && isDigit(*p)) {
    if (value > (INT64_MAX - 9) / 10) return false;  // far beyond anything a file can mean
    value = value * 10 + (*p++ - '0');
  }
  if (p == digits || (p < end && endsToken(*p) == false)) return false;
  *out = negative ? -value : value;
  return true;
}

}  // namespace

const uint8_t* findKey(const char* key, const uint8_t* from, const uint8_t* to) {
  const uint8_t* keyEnd;
  return searchKey(key, entriesStart(from, to), to, false, &keyEnd, &lastStatus);
}

const uint8_t* findNextKey(const char* key, const uint8_t* from, const uint8_t* to) {
  const uint8_t* keyEnd;
  return searchKey(key, entriesStart(from, to), to, true, &keyEnd, &lastStatus);
}

int findKeys(const char* const* keys, int count, const uint8_t* from, const uint8_t* to, const uint8_t** found) {
  if (count > 16) count = 16;
  // the keys' second bytes (and "#", which may spell any of them), so that
  // most tokens need no comparison at all
  uint64_t secondBytes = UINT64_C(1) << ('#' & 63);
  for (int i = 0; i < count; ++i) {
    found[i] = nullptr;
    if (keys[i][0]) secondBytes |= UINT64_C(1) << (static_cast<uint8_t>(keys[i][1]) & 63);
  }
  lastStatus = 0;
  const uint8_t* p = entriesStart(from, to);
  while (p) {
    const uint8_t* e = nullptr;
    int32_t failure = 0;
    p = nextKeyToken(p, to, &e, &failure);
    if (!p) break;
    const bool candidate = e - p < 2 || ((secondBytes >> (p[1] & 63)) & 1);
    for (int i = 0; candidate && i < count; ++i) {
      if (tokenIsKey(p, e, to, keys[i])) {
        found[i] = p;  // a later entry of the key replaces an earlier one
        break;
      }
    }
    p = e < to ? skipValue(e, to) : nullptr;
  }
  int hits = 0;
  for (int i = 0; i < count; ++i) hits += found[i] != nullptr;
  return hits;
}

const uint8_t* nameEnd(const uint8_t* name, const uint8_t* end) { return skipRegular(name + 1, end); }

const uint8_t* valueAfterKey(const uint8_t* key, const uint8_t* end) {
  if (!key || key >= end) return nullptr;
  const uint8_t* value = skipFiller(nameEnd(key, end), end);
  return value && value < end ? value : nullptr;
}

const uint8_t* dictionaryValue(const uint8_t* from, const uint8_t* to, const char* key) {
  // asked in the middle of other readings: their status stays as it was
  int32_t status;
  const uint8_t* keyEnd = nullptr;
  if (!searchKey(key, entriesStart(from, to), to, false, &keyEnd, &status)) return nullptr;
  const uint8_t* value = skipFiller(keyEnd, to);
  return value && value < to ? value : nullptr;
}

bool nameTokenReads(const uint8_t* p, const uint8_t* e, const char* name) { return tokenReads(p, e, name); }

namespace {

// The byte of a name at *p, an escape read as readers read it, *p moved past it.
int nextNameByte(const uint8_t** p, const uint8_t* e) {
  int byte = *(*p)++;
  if (byte == '#' && e - *p >= 2 && hexDigit((*p)[0]) >= 0 && hexDigit((*p)[1]) >= 0) {
    byte = hexDigit((*p)[0]) * 16 + hexDigit((*p)[1]);
    *p += 2;
  }
  return byte;
}

}  // namespace

bool namesReadAlike(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength) {
  if (aLength == bLength && std::memcmp(a, b, aLength) == 0) return true;
  const uint8_t* aEnd = a + aLength;
  const uint8_t* bEnd = b + bLength;
  while (a < aEnd && b < bEnd)
    if (nextNameByte(&a, aEnd) != nextNameByte(&b, bEnd)) return false;
  return a == aEnd && b == bEnd;
}

bool decodeName(const uint8_t* p, size_t length, char* out, size_t capacity) {
  const uint8_t* e = p + length;
  size_t used = 0;
  while (p < e) {
    const int byte = nextNameByte(&p, e);
    if (byte == 0 || used + 1 >= capacity) return false;
    out[used++] = static_cast<char>(byte);
  }
  if (used >= capacity) return false;
  out[used] = 0;
  return true;
}

bool valueIsName(const uint8_t* value, const uint8_t* end, const char* name) {
  if (!value || value >= end) return false;
  if (*value != '/') {
    // a keyword: no escapes
    if (endsToken(*value)) return false;
    const uint8_t* e = skipRegular(value, end);
    const size_t length = static_cast<size_t>(e - value);
    for (size_t i = 0; i < length; ++i)
      if (static_cast<uint8_t>(name[i]) != value[i]) return false;
    return name[length] == 0;
  }
  return tokenReads(value, skipRegular(value + 1, end), name);
}

bool readIntegerValue(const uint8_t* value, const uint8_t* end, int64_t* out) {
  if (!value) return false;
  const uint8_t* p = value;
  return parseInteger(p, end, out);
}

bool readReferenceValue(const uint8_t* value, const uint8_t* end, int64_t* number, int64_t* generation) {
  if (!value) return false;
  const uint8_t* p = value;
  if (p >= end || !isDigit(*p)) return false;
  if (!parseInteger(p, end, number)) return false;
  p = blank(p, end);
  // a generation written "-0" or "+0" is 0, as readers take it
  if (p >= end || (!isDigit(*p) && *p != '+' && *p != '-')) return false;
  if (!parseInteger(p, end, generation) || *generation < 0) return false;
  p = blank(p, end);
  return p < end && *p == 'R' && (p + 1 == end || endsToken(p[1]));
}

bool readIntegerArray(const uint8_t* value, const uint8_t* end, int64_t* out, size_t capacity, size_t* count) {
  if (!value || value >= end || *value != '[') return false;
  const uint8_t* p = value + 1;
  size_t n = 0;
  for (;;) {
    p = blank(p, end);
    if (p >= end) return false;
    if (*p == ']') break;
    if (n == capacity) return false;
    if (!parseInteger(p, end, &out[n])) return false;
    ++n;
  }
  *count = n;
  return true;
}
