// One entry of a classic cross-reference table, as the writer and the
// rebuild produce them: "%010d %05d n \n", without a formatted print each.
#ifndef ORVANE_PDFREAD_TABLE_ENTRY_H
#define ORVANE_PDFREAD_TABLE_ENTRY_H

#include <cstdint>

constexpr int TABLE_ENTRY_LENGTH = 20;

// "00" to "99" in a row: two digits are one lookup, where digit by digit
// would take a multiplication each.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr DigitPairs DIGIT_PAIRS;

// Two digits of value (below 100) at out.
inline void formatDigitPair(char* out, uint32_t value) {
  out[0] = DIGIT_PAIRS.text[2 * value];
  out[1] = DIGIT_PAIRS.text[2 * value + 1];
}

// Five digits of value (below 100000) at out.
inline void formatFiveDigits(char* out, uint32_t value) {
  const uint32_t top = value / 10000;
  const uint32_t rest = value - top * 10000;
  const uint32_t middle = rest / 100;
  out[0] = static_cast<char>('0' + top);
  formatDigitPair(out + 1, middle);
  formatDigitPair(out + 3, rest - middle * 100);
}

// offset below 10^10 and generation below 10^5 (the callers make sure).
inline void formatTableEntry(char* line, int64_t offset, uint32_t generation, char type) {
  // two halves of five digits each, in 32-bit arithmetic
  const uint32_t high = static_cast<uint32_t>(offset / 100000);
  formatFiveDigits(line, high);
  formatFiveDigits(line + 5, static_cast<uint32_t>(offset - static_cast<int64_t>(high) * 100000));
  line[10] = ' ';
  formatFiveDigits(line + 11, generation);
  line[16] = ' ';
  line[17] = type;
  line[18] = ' ';
  line[19] = '\n';
}

#endif
