// The header nearest to a listed offset, searched in its window or taken
// from the index of every header: the same answer either way.
#include <gtest/gtest.h>

#include <string>

#include "tool/pdfread/offset_repair.h"

namespace {

// Puts the same question to findHeaderNear twice, with a null index so that it searches the bytes
// around the offset, and with a HeaderIndex, and requires one answer. A hand-written table fixes
// the rules on distance, ties and digits. A seeded random test then compares the two ways on texts
// where headers, stray numbers and broken fragments run into each other.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

int64_t near(const std::string& text, int64_t offset, int64_t number, HeaderIndex* index) {
  return findHeaderNear(bytes(text), bytes(text) + text.size(), offset, number, index);
}

// An index made at the first question.
HeaderIndex builtIndex() {
  HeaderIndex index;
  // Half the maximum still leaves room to add the length of a search without signed overflow.
  index.searched = INT64_MAX / 2;
  return index;
}

TEST(HeaderNear, IndexAnswersAsTheWindow) {
  // Puts the header at NEAR_HEADER_WINDOW + 1 after the "x": from offset 1 it is exactly one
  // window away and found, from offset 0 one byte too far.
  const std::string far(NEAR_HEADER_WINDOW, ' ');
  struct Case {
    const char* name;
    std::string text;
    int64_t offset;
    int64_t number;
    int64_t found;
  } cases[] = {
      {"at the offset", "7 0 obj\n", 0, 7, 0},
      {"a few bytes late", "xx 7 0 obj\n", 0, 7, 3},
      {"the nearer of two", "7 0 obj 7 0 obj   7 0 obj\n", 14, 7, 18},
      {"the earlier of two as near", "7 0 obj 7 0 obj\n", 4, 7, 0},
      {"another number's header", "8 0 obj\n", 0, 7, -1},
      {"inside a longer number", "17 0 obj\n", 0, 7, -1},
      {"a leading zero", "07 0 obj\n", 0, 7, -1},
      {"zeros of object 0", "00 0 obj\n", 0, 0, 0},
      {"within the window", "x" + far + "7 0 obj\n", 1, 7, NEAR_HEADER_WINDOW + 1},
      {"beyond it", "x" + far + "7 0 obj\n", 0, 7, -1},
      {"an offset before the image", "7 0 obj\n", -20, 7, 0},
      {"an offset past it", "7 0 obj\n", 40, 7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.found, near(c.text, c.offset, c.number, nullptr)) << c.name;
    HeaderIndex index = builtIndex();
    EXPECT_EQ(c.found, near(c.text, c.offset, c.number, &index)) << c.name;
  }
}

TEST(HeaderNear, IndexAgreesOnMixedHeaders) {
  const char* pieces[] = {"1 0 obj", "12 5 obj\n", "0 0 obj", "012 0 obj", " 3 0 obj(", "1", "2", "0", "12",
                          " ",       "\n",         "obj",     " obj",      "(",         "65536", "9999999999"};
  uint32_t seed = 2;
  // The low bits of such a generator repeat after few steps, so they are shifted out before the
  // remainder is taken.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (size_t n = 1 + next() % (round % 10 == 0 ? 3 * NEAR_HEADER_WINDOW : 120); text.size() < n;)
      text += pieces[next() % (sizeof pieces / sizeof *pieces)];
    HeaderIndex index = builtIndex();
    for (int search = 0; search < 50; ++search) {
      // Runs from one window before the text to just under one window past its end, so negative
      // offsets occur too.
      const int64_t offset = static_cast<int64_t>(next() % (text.size() + 2 * NEAR_HEADER_WINDOW)) - NEAR_HEADER_WINDOW;
      const int64_t number = next() % 4 == 0 ? 12 : next() % 4;
      ASSERT_EQ(near(text, offset, number, nullptr), near(text, offset, number, &index))
          << text << " offset " << offset << " number " << number;
    }
  }
}

}  // namespace
