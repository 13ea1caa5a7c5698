// One entry of a classic cross-reference table, as the writer and the
// rebuild produce them: "%010d %05d n \n", without a formatted print each.
#ifndef ORVANE_ROTATE_TABLE_ENTRY_H
#define ORVANE_ROTATE_TABLE_ENTRY_H

#include <cstdint>

constexpr int TABLE_ENTRY_LENGTH = 20;

// Two digits of value (below 100) at out.
inline void formatDigitPair(char* out, uint32_t value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// offset below 10^10 and generation below 10^5 (the callers make sure).
inline void formatTableEntry(char* line, int64_t offset, uint32_t generation, char type) {
  // two halves of five digits each, in 32-bit arithmetic
  uint32_t high = static_cast<uint32_t>(offset / 100000);
  uint32_t low = static_cast<uint32_t>(offset % 100000);
  line[0] = static_cast<char>('0' + high / 10000);
  formatDigitPair(line + 1, high / 100 % 100);
  formatDigitPair(line + 3, high % 100);
  line[5] = static_cast<char>('0' + low / 10000);
  formatDigitPair(line + 6, low / 100 % 100);
  formatDigitPair(line + 8, low % 100);
  line[10] = ' ';
  line[11] = static_cast<char>('0' + generation / 10000);
  formatDigitPair(line + 12, generation / 100 % 100);
  formatDigitPair(line + 14, generation % 100);
  line[16] = ' ';
  line[17] = type;
  line[18] = ' ';
  line[19] = '\n';
}

#endif
