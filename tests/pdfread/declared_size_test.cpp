// The object count a file's last bytes declare, for the order of a batch.
#include "tool/pdfread/declared_size.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DeclaredSize, TheLargestSizeKeyOfTheTail) {
  struct Case {
    const char* tail;
    int64_t size;
  } cases[] = {
      {"trailer\n<</Size 22/Root 1 0 R>>\nstartxref\n1234\n%%EOF\n", 22},
      {"<</Type/XRef/Index[2517 1 156340 2]/Size 156342/W[1 3 1]>>stream", 156342},
      // an update's trailer and the one before it: the larger counts
      {"<</Size 7/Prev 99>> ... <</Size\r\n12>>", 12},
      {"<</Size1 5/SizeOf 9/Size/Name>>", 0},
      {"no trailer at all", 0},
      {"/Size 4", 4},
      {"/Size", 0},
      {"/Size 99999999999999999999999999", int64_t(1) << 40},
  };
  for (const Case& c : cases) {
    const std::string tail = c.tail;
    EXPECT_EQ(declaredSizeInTail(reinterpret_cast<const uint8_t*>(tail.data()), tail.size()), c.size) << c.tail;
  }
}

}  // namespace
