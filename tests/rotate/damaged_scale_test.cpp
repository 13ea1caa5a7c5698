// Damaged sources of a shape that once made a pass of the reader, the
// rebuild or the writer search far for each of many objects: each rotates,
// with the status it always had, in a time a linear pass gives.
#include <gtest/gtest.h>

#include <chrono>

#include "shared/protocol.h"
#include "tests/modern/modern_fixtures.h"
#include "tests/rotate/rotate_fixtures.h"

using namespace rotatetest;

namespace {

// Each of many dictionaries holds a string that nothing closes, so that a
// search for the dictionary's end runs to the end of the file: enough of
// them (12 MB) that the objects are also read ahead on other threads.
std::string unclosedStringDictionaries(long long startxrefDelta) {
  std::vector<Obj> objects = {catalog(), pageTree("3 0 R", 1), {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}};
  for (int k = 0; k < 200000; ++k) objects.push_back({4 + k, "<< /A (unclosed >>"});
  SourceOptions options;
  options.startxrefDelta = startxrefDelta;
  return sourcePdf(objects, options);
}

// A cross-reference stream of a million rows that list objects at offset 5,
// where none stands: a few kilobytes that the writer asks of a million numbers.
std::string manyNumbersFewObjects() {
  const int rows = 1000000;
  std::string out = "%PDF-1.5\n";
  std::string table(4, '\0');  // row 0: free
  auto row = [&table](int type, size_t offset) {
    table += static_cast<char>(type);
    table += static_cast<char>(offset >> 8);
    table += static_cast<char>(offset & 0xFF);
    table += '\0';
  };
  for (const Obj& o : {catalog(), pageTree("3 0 R", 1), Obj{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}}) {
    row(1, out.size());
    out += objectText(o) + "\n";
  }
  row(1, out.size());  // the stream itself
  for (int k = 5; k < rows; ++k) row(1, 5);
  const std::string data = fixture::deflateText(table);
  const size_t xref = out.size();
  out += "4 0 obj\n<< /Type /XRef /Size " + std::to_string(rows) +
         " /W [1 2 1] /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

TEST(DamagedScale, RotatesInLinearTime) {
  struct Case {
    const char* name;
    std::string source;
  } cases[] = {
      {"dictionaries with unclosed strings", unclosedStringDictionaries(0)},
      {"the same, rebuilt", unclosedStringDictionaries(3)},
      {"a million numbers, three objects", manyNumbersFewObjects()},
  };
  for (const Case& c : cases) {
    RotateFolder folder;
    folder.write("in.pdf", c.source);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(STATUS_COMPLETED, rotate(folder.path("in.pdf"), folder.path("out.pdf"), {"/r90"})) << c.name;
    // a pass per object took from 7 seconds to minutes here, a linear one takes a fraction of one
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_LT(took.count(), 3000) << c.name;
    if (haveTools()) {
      EXPECT_EQ(std::vector<int>{90}, rotations(folder.path("out.pdf"))) << c.name;
    }
  }
}

}  // namespace
