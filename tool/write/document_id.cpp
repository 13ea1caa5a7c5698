#include "tool/write/document_id.h"

#include <cstring>

#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/workset/object_access.h"

namespace {

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr uint64_t FNV_PRIME = 0x100000001b3ULL;

uint64_t mixBytes(uint64_t h, const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) h = (h ^ p[i]) * FNV_PRIME;
  return h;
}

// Spreads every bit of x over the whole word.
uint64_t finish(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

bool isHexDigitOrBlank(uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F') || b == ' ' || b == '\t' ||
         b == '\r' || b == '\n' || b == '\f' || b == 0;
}

// The well-formed string at s (a literal one that closes, a hexadecimal one
// of hex digits only): just past it, or nullptr.
const uint8_t* passIdString(const uint8_t* s, const uint8_t* end) {
  if (s >= end || !(*s == '(' || (*s == '<' && (end - s < 2 || s[1] != '<')))) return nullptr;
  const uint8_t* after = skipValue(s, end);
  if (!after || *s == '(') return after;
  for (const uint8_t* p = s + 1; p < after - 1; ++p)
    if (!isHexDigitOrBlank(*p)) return nullptr;
  return after;
}

// The first string of the /ID array at value, [*first, *firstEnd): only of
// an array of two well-formed strings, the one form readers take; any
// other /ID is left out.
bool firstIdString(const uint8_t* value, const uint8_t* end, const uint8_t** first, const uint8_t** firstEnd) {
  if (!value || value >= end || *value != '[') return false;
  const uint8_t* s = nextSignificant(value + 1, end);
  const uint8_t* after = passIdString(s, end);
  if (!after) return false;
  const uint8_t* second = passIdString(nextSignificant(after, end), end);
  const uint8_t* close = second ? nextSignificant(second, end) : end;
  if (close >= end || *close != ']') return false;
  *first = s;
  *firstEnd = after;
  return true;
}

// An encrypted file's key depends on its /ID: "/Encrypt ... /ID ..." both as the source has them.
bool appendKeptEncryption(const WorkingSet& set, ByteBuffer* out) {
  const TrailerRefs& refs = set.trailer;
  const uint8_t* image = set.source.begin();
  if (!out->appendText("/Encrypt ") || !out->append(image + refs.encryptFrom, size_t(refs.encryptTo - refs.encryptFrom)))
    return false;
  if (refs.trailerFrom < 0 || refs.trailerTo > set.source.length()) return true;
  const uint8_t* to = image + refs.trailerTo;
  // a trailer's strings are never enciphered: an /Info written in it goes on as it stands
  const uint8_t* info = dictionaryValue(image + refs.trailerFrom, to, "/Info");
  const uint8_t* infoEnd = info && to - info >= 2 && info[0] == '<' && info[1] == '<' ? skipValue(info, to) : nullptr;
  if (infoEnd && !(out->appendText(" /Info ") && out->append(info, size_t(infoEnd - info)))) return false;
  const uint8_t* value = dictionaryValue(image + refs.trailerFrom, to, "/ID");
  const uint8_t* after = value ? skipValueOrReference(value, to) : nullptr;
  if (!after) return true;
  return out->appendText(" /ID ") && out->append(value, size_t(after - value));
}

}  // namespace

bool appendDocumentId(const WorkingSet& set, int64_t outputSize, ByteBuffer* out) {
  const TrailerRefs& refs = set.trailer;
  if (set.security.encrypted) return appendKeptEncryption(set, out);
  if (refs.trailerFrom < 0 || refs.trailerTo > set.source.length()) return true;
  const uint8_t* from = set.source.begin() + refs.trailerFrom;
  const uint8_t* to = set.source.begin() + refs.trailerTo;
  const uint8_t* value = dictionaryValue(from, to, "/ID");
  const uint8_t* end = to;
  int64_t number, generation;
  ObjectBody body;
  if (value && readReferenceValue(value, to, &number, &generation)) {
    value = findObjectBody(set, number, &body) ? body.begin : nullptr;
    end = body.end;
    lastStatus = 0;
  }
  const uint8_t* first;
  const uint8_t* firstEnd;
  if (!firstIdString(value, end, &first, &firstEnd)) return true;
  // cheap and repeatable: the permanent identifier, the time of this run and the output's size
  uint64_t h = mixBytes(FNV_OFFSET, first, size_t(firstEnd - first));
  h = mixBytes(h, set.info.date, std::strlen(set.info.date));
  h = mixBytes(h, &outputSize, sizeof outputSize);
  const uint64_t halves[2] = {finish(h), finish(h ^ 0x9e3779b97f4a7c15ULL)};
  char second[34];
  static const char HEX[] = "0123456789ABCDEF";
  second[0] = '<';
  for (int k = 0; k < 16; ++k) {
    uint8_t byte = uint8_t(halves[k / 8] >> (8 * (k % 8)));
    second[1 + 2 * k] = HEX[byte >> 4];
    second[2 + 2 * k] = HEX[byte & 15];
  }
  second[33] = '>';
  return out->appendText("/ID [") && out->append(first, size_t(firstEnd - first)) && out->appendByte(' ') &&
         out->append(second, sizeof second) && out->appendByte(']');
}
