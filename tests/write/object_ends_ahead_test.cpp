// The ends found ahead on other threads are the ones the object loop's own
// scan finds, and none is given where that scan corrects the object.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/pdfread/pdf_builder.h"
#include "tool/pdfread/object_end.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"
#include "tool/write/object_ends_ahead.h"

namespace {

// Many small objects, more than 2 MB in all, with now and then one that the
// loop sets right, and one string that never closes two thirds of the way in.
std::string denseFile(int objects) {
  std::map<int, std::string> bodies;
  bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  bodies[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  const std::string padding(96, 'x');
  for (int n = 3; n <= objects; ++n) {
    std::string body;
    if (n % 97 == 0) {
      body = "<< /Length 3 >>\nstream\nabcdef\nendstream";  // a length the data contradicts
    } else if (n % 89 == 0) {
      body = "<< /Length 5 >>\nstream\nab";  // no "endstream" before "endobj"
    } else if (n % 13 == 0) {
      body = "<< /Length 11 >>\nstream\n(x) endobj\nendstream";
    } else if (n == objects * 2 / 3) {
      body = "(a string that never closes " + padding;
    } else {
      body = "<< /N " + std::to_string(n) + " /S (" + padding + " endobj) >>";
    }
    bodies[n] = body;
  }
  return buildPdf(bodies);
}

TEST(ObjectEndsAhead, AgreeWithTheLoopsOwnScan) {
  if (platform::processorCount() < 4) GTEST_SKIP() << "no threads to find ends ahead";
  const std::string text = denseFile(24000);
  ASSERT_GT(text.size(), size_t(2) << 20);
  SourceImage image;
  ASSERT_TRUE(loadSourceImageFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &image));
  XrefTable table;
  TrailerRefs refs;
  ASSERT_TRUE(readCrossReference(image, &table, &refs));
  const int64_t highest = table.highest;

  ObjectEndsAhead ahead;
  ahead.start(image, table, highest);
  // the first objects are asked for once their chunk is done
  for (int wait = 0; wait < 200 && !ahead.plainEnd(3); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  const uint8_t* begin = image.begin();
  const uint8_t* end = image.end();
  ScanMemo memo;
  int64_t known = 0, corrected = 0, afterUnclosed = 0;
  for (int64_t i = 1; i <= highest; ++i) {
    const XrefEntry& entry = table.entries[size_t(i)];
    ASSERT_EQ(entry.kind, XREF_IN_USE);
    const int64_t p = entry.offset;
    ASSERT_TRUE(objectHeaderAt(begin, end, p, i));
    const uint8_t* found = memo.unclosedString ? nullptr : ahead.plainEnd(i);
    if (memo.unclosedString) ++afterUnclosed;
    const XrefEntry* next = i < highest ? &table.entries[size_t(i) + 1] : nullptr;
    const uint8_t* bound = next && next->offset > p ? begin + next->offset : nullptr;
    LengthCorrection correction;
    const uint8_t* own = findWrittenObjectEnd(begin + p, end, &correction, bound, &memo);
    const bool corrects = correction.valueStart || correction.endstreamAt;
    if (corrects) ++corrected;
    if (!found) continue;
    ++known;
    EXPECT_EQ(found, own) << "object " << i;
    EXPECT_FALSE(corrects) << "object " << i;
  }
  EXPECT_GT(known, highest / 2);
  EXPECT_GT(corrected, 400);
  EXPECT_GT(afterUnclosed, 1000);
}

}  // namespace
