// A stop request is seen while a large file's cross-reference, page tree or
// rebuild is read, not only between the stages.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/driver/driver_test_support.h"
#include "tests/pdfread/pdf_builder.h"
#include "tool/link/frontend_link.h"
#include "tool/link/stop_poll.h"
#include "tool/pdfread/page_tree.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"
#include "tool/repair/rebuild.h"

namespace {

// A flat tree of more pages than one poll interval.
std::string manyPages() {
  const int pages = static_cast<int>(STOP_POLL_READING_INTERVAL) + 10;
  std::map<int, std::string> objects;
  std::string kids;
  for (int n = 3; n < 3 + pages; ++n) {
    objects[n] = "<< /Type /Page /Parent 2 0 R >>";
    kids += std::to_string(n) + " 0 R ";
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>";
  return buildPdf(objects);
}

struct Loaded {
  SourceImage image;
  XrefTable table;
  TrailerRefs refs;
};

TEST(StopWhileReading, EveryLongReadingLoopPolls) {
  static const std::string pdf = manyPages();
  ScratchFolder folder;
  ASSERT_TRUE(prepareStopRequests(true));
  auto load = [](Loaded* l) {
    return loadSourceImageFromBytes(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size(), &l->image);
  };

  // the cross-reference table
  Loaded a;
  ASSERT_TRUE(load(&a));
  forgetStopSeen();
  folder.write("stop", "");
  EXPECT_FALSE(readCrossReference(a.image, &a.table, &a.refs));
  EXPECT_EQ(lastStatus, DIAG_STOPPED);
  EXPECT_TRUE(stopSeen());
  EXPECT_FALSE(folder.exists("stop"));

  // the page tree, its table read first
  Loaded b;
  ASSERT_TRUE(load(&b));
  ASSERT_TRUE(readCrossReference(b.image, &b.table, &b.refs));
  PageList pages;
  ASSERT_EQ(walkPageTree(b.image, b.refs.rootNumber, b.table, &pages), STOP_POLL_READING_INTERVAL + 10);
  forgetStopSeen();
  folder.write("stop", "");
  EXPECT_LT(walkPageTree(b.image, b.refs.rootNumber, b.table, &pages), 0);
  EXPECT_EQ(lastStatus, DIAG_STOPPED);
  EXPECT_TRUE(stopSeen());

  // the rebuild's scan of the objects
  Loaded c;
  ASSERT_TRUE(load(&c));
  forgetStopSeen();
  folder.write("stop", "");
  EXPECT_EQ(rebuildCrossReference(&c.image), REBUILD_STOPPED);
  EXPECT_TRUE(stopSeen());

  // without a request each reads to its end
  Loaded d;
  ASSERT_TRUE(load(&d));
  forgetStopSeen();
  EXPECT_EQ(rebuildCrossReference(&d.image), 0);
  EXPECT_FALSE(stopSeen());
  prepareStopRequests(false);
}

}  // namespace
