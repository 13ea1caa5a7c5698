#include "tool/pdfread/offset_repair.h"

#include <algorithm>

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

// A header "n g obj" starts exactly at p: its number and generation.
bool readHeaderAt(const uint8_t* begin, const uint8_t* end, const uint8_t* p, int64_t* number, int64_t* generation) {
  // a header starts a token: "15 0 obj" is no header of object 5
  if (p > begin && !isWhiteSpace(p[-1]) && !isDelimiter(p[-1])) return false;
  const uint8_t* q = passDigits(p, end, number);
  if (!q) return false;
  const uint8_t* g = passWhiteSpace(q, end);
  if (g == q) return false;
  q = passDigits(g, end, generation);
  if (!q || *generation > 65535) return false;
  const uint8_t* o = passWhiteSpace(q, end);
  if (o == q || end - o < 3 || o[0] != 'o' || o[1] != 'b' || o[2] != 'j') return false;
  if (end - o > 3 && !isWhiteSpace(o[3]) && !isDelimiter(o[3])) return false;
  return true;
}

// The first digit of the number, which the window search compares first.
uint8_t leadingDigit(int64_t number) {
  while (number >= 10) number /= 10;
  return static_cast<uint8_t>('0' + number);
}

// Every header of the image into the index, by number and then offset;
// false without the memory for them.
bool indexHeaders(const uint8_t* begin, const uint8_t* end, HeaderIndex* index) {
  Array<HeaderPlace>& headers = index->headers;
  for (const uint8_t* p = begin; p < end; ++p) {
    int64_t number, generation;
    if (!isDigit(*p) || !readHeaderAt(begin, end, p, &number, &generation) || *p != leadingDigit(number)) continue;
    if (index->count == headers.count() && !(headers.empty() ? headers.allocate(256) : headers.grow(headers.count())))
      return false;
    headers[index->count++] = HeaderPlace{number, p - begin};
  }
  std::sort(headers.data(), headers.data() + index->count, [](const HeaderPlace& a, const HeaderPlace& b) {
    return a.number != b.number ? a.number < b.number : a.offset < b.offset;
  });
  return true;
}

int64_t nearestIndexed(const HeaderIndex& index, int64_t offset, int64_t number) {
  // the first header of number at or after offset, and the one before it
  size_t low = 0, high = index.count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    const HeaderPlace& h = index.headers[middle];
    if (h.number < number || (h.number == number && h.offset < offset)) low = middle + 1;
    else high = middle;
  }
  int64_t best = -1, distance = NEAR_HEADER_WINDOW + 1;
  if (low > 0 && index.headers[low - 1].number == number) {
    best = index.headers[low - 1].offset;
    distance = offset - best;
  }
  if (low < index.count && index.headers[low].number == number && index.headers[low].offset - offset < distance)
    best = index.headers[low].offset;
  return best >= 0 && (best > offset ? best - offset : offset - best) <= NEAR_HEADER_WINDOW ? best : -1;
}

}  // namespace

bool headerOfNumberAt(const uint8_t* begin, const uint8_t* end, const uint8_t* p, int64_t number,
                      uint32_t* generation) {
  int64_t read, gen;
  if (!readHeaderAt(begin, end, p, &read, &gen) || read != number) return false;
  if (generation) *generation = static_cast<uint32_t>(gen);
  return true;
}

int64_t findHeaderNear(const uint8_t* begin, const uint8_t* end, int64_t offset, int64_t number,
                       HeaderIndex* index) {
  const int64_t length = end - begin;
  if (number < 0 || offset < -NEAR_HEADER_WINDOW || offset > length + NEAR_HEADER_WINDOW) return -1;
  if (index && !index->built && index->searched > length) {
    index->built = true;
    index->usable = indexHeaders(begin, end, index);
    if (!index->usable) {
      // the window searches still serve
      index->headers.release();
      index->count = 0;
    }
  }
  if (index && index->usable) return nearestIndexed(*index, offset, number);
  // only as far as the image reaches on either side
  const int64_t before = offset < NEAR_HEADER_WINDOW ? offset : NEAR_HEADER_WINDOW;
  const int64_t after = length - 1 - offset < NEAR_HEADER_WINDOW ? length - 1 - offset : NEAR_HEADER_WINDOW;
  const int64_t reach = before > after ? before : after;
  if (index) index->searched += 2 * (reach > 0 ? reach : 0) + 1;
  const uint8_t first = leadingDigit(number);
  // nearest first, the earlier of two at the same distance
  for (int64_t d = 0; d <= reach; ++d) {
    const int64_t candidates[2] = {offset - d, offset + d};
    for (int side = d == 0 ? 1 : 0; side < 2; ++side) {
      const int64_t at = candidates[side];
      if (at < 0 || at >= length || begin[at] != first) continue;
      if (headerOfNumberAt(begin, end, begin + at, number, nullptr)) return at;
    }
  }
  return -1;
}
