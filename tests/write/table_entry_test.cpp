// Table entries formatted in place must be the bytes of "%010lld %05u n \n".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tool/pdfread/table_entry.h"

TEST(TableEntry, DigitsOfEveryWidth) {
  // The values stop at 9999999999 and 99999, the most that ten and five digits hold; one more
  // would make snprintf widen the field and the entry longer than its fixed length.
  const int64_t offsets[] = {0, 7, 99, 100, 12345, 99999, 100000, 100001, 4294967295LL, 1234567890, 9999999999LL};
  const uint32_t generations[] = {0, 1, 10, 9999, 10000, 65535, 99999};
  for (int64_t offset : offsets) {
    for (uint32_t generation : generations) {
      char line[TABLE_ENTRY_LENGTH + 1] = {};
      formatTableEntry(line, offset, generation, 'n');
      char expected[32];
      std::snprintf(expected, sizeof expected, "%010lld %05u n \n", static_cast<long long>(offset), generation);
      // Offset 7 with generation 10 must give "0000000007 00010 n \n".
      EXPECT_EQ(std::string(line, TABLE_ENTRY_LENGTH), std::string(expected)) << offset << " " << generation;
    }
  }
  char line[TABLE_ENTRY_LENGTH];
  // The last argument becomes the entry's type letter, here f instead of n.
  formatTableEntry(line, 0, 65535, 'f');
  EXPECT_EQ(std::string(line, TABLE_ENTRY_LENGTH), "0000000000 65535 f \n");
}
