// One entry of a classic cross-reference table, as the writer and the
// rebuild produce them: "%010d %05d n \n", without a formatted print each.
#ifndef ORVANE_ROTATE_TABLE_ENTRY_H
#define ORVANE_ROTATE_TABLE_ENTRY_H

#include <cstdint>

constexpr int TABLE_ENTRY_LENGTH = 20;

// offset below 10^10 and generation below 10^5 (the callers make sure).
inline void formatTableEntry(char* line, int64_t offset, uint32_t generation, char type) {
  for (int d = 9; d >= 0; --d, offset /= 10) line[d] = static_cast<char>('0' + offset % 10);
  line[10] = ' ';
  for (int d = 15; d >= 11; --d, generation /= 10) line[d] = static_cast<char>('0' + generation % 10);
  line[16] = ' ';
  line[17] = type;
  line[18] = ' ';
  line[19] = '\n';
}

#endif
