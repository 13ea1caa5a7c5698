#include "tool/pdfread/offset_repair.h"

#include "tool/pdfread/scan.h"

namespace {

bool isDigit(uint8_t b) { return static_cast<uint8_t>(b - '0') < 10; }

// Digits of a value from p, at most 10 of them: the byte after them, or
// nullptr when there are none.
const uint8_t* passDigits(const uint8_t* p, const uint8_t* end, int64_t* value) {
  const uint8_t* q = p;
  int64_t v = 0;
  while (q < end && q - p < 10 && isDigit(*q)) v = v * 10 + (*q++ - '0');
  if (q == p || (q < end && isDigit(*q))) return nullptr;
  *value = v;
  return q;
}

const uint8_t* passWhiteSpace(const uint8_t* p, const uint8_t* end) {
  const uint8_t* q = p;
  while (q < end && isWhiteSpace(*q)) ++q;
  return q;
}

}  // namespace

bool headerOfNumberAt(const uint8_t* begin, const uint8_t* end, const uint8_t* p, int64_t number,
                      uint32_t* generation) {
  // a header starts a token: "15 0 obj" is no header of object 5
  if (p > begin && !isWhiteSpace(p[-1]) && !isDelimiter(p[-1])) return false;
  int64_t read, gen;
  const uint8_t* q = passDigits(p, end, &read);
  if (!q || read != number) return false;
  const uint8_t* g = passWhiteSpace(q, end);
  if (g == q) return false;
  q = passDigits(g, end, &gen);
  if (!q || gen > 65535) return false;
  const uint8_t* o = passWhiteSpace(q, end);
  if (o == q || end - o < 3 || o[0] != 'o' || o[1] != 'b' || o[2] != 'j') return false;
  if (end - o > 3 && !isWhiteSpace(o[3]) && !isDelimiter(o[3])) return false;
  if (generation) *generation = static_cast<uint32_t>(gen);
  return true;
}

int64_t findHeaderNear(const uint8_t* begin, const uint8_t* end, int64_t offset, int64_t number) {
  const int64_t length = end - begin;
  if (number < 0 || offset < -NEAR_HEADER_WINDOW || offset > length + NEAR_HEADER_WINDOW) return -1;
  // the first digit of the number, to pass over most bytes with one comparison
  int64_t lead = number;
  while (lead >= 10) lead /= 10;
  const uint8_t first = static_cast<uint8_t>('0' + lead);
  // nearest first, the earlier of two at the same distance
  for (int64_t d = 0; d <= NEAR_HEADER_WINDOW; ++d) {
    const int64_t candidates[2] = {offset - d, offset + d};
    for (int side = d == 0 ? 1 : 0; side < 2; ++side) {
      const int64_t at = candidates[side];
      if (at < 0 || at >= length || begin[at] != first) continue;
      if (headerOfNumberAt(begin, end, begin + at, number, nullptr)) return at;
    }
  }
  return -1;
}
