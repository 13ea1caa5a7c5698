// The rebuilt image of a file whose cross-reference can't be read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tool/repair/rebuild.h"

namespace {

// Copies text into a block of exactly its length, as if it had been loaded from a file; false when
// there is no memory for it.
bool makeImage(const std::string& text, SourceImage* image) {
  if (!image->block.allocate(text.size())) return false;
  std::memcpy(image->block.data(), text.data(), text.size());
  return true;
}

std::string imageText(const SourceImage& image) {
  return std::string(reinterpret_cast<const char*>(image.begin()), static_cast<size_t>(image.length()));
}

// An entry is 20 bytes: ten digits, a space, five digits, then " n " and a line feed.
std::string entryLine(long long offset, int generation) {
  char line[32];
  std::snprintf(line, sizeof line, "%010lld %05d n \n", offset, generation);
  return line;
}

// The image that the rebuild must make of body: the kept bytes, then the
// table of the given (number -> offset in kept, generation) and the trailer.
std::string rebuilt(const std::string& kept, int highest, const std::vector<std::pair<long long, int>>& entries,
                    const std::string& root) {
  // kept comes without its last line feed, because one is added here; the table's offset is taken
  // after it. entries starts at object 1 and needs one item for each number up to highest, with
  // {0, 0} for a gap, which is still written as type "n".
  std::string out = kept + "\n";
  long long xref = static_cast<long long>(out.size());
  out += "xref\n0 " + std::to_string(highest + 1) + "\n0000000000 65535 f \n";
  for (const auto& e : entries) out += entryLine(e.first, e.second);
  out += "trailer\n<</Size " + std::to_string(highest + 1) + "/Root " + root + " R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

const std::string CAT = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";

TEST(Rebuild, ObjectsRevisionsGapsAndCatalog) {
  std::string head = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  std::string two = "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  std::string sevenOld = "7 1 obj\n(old)\nendobj\n";
  // There is no line feed after this "endobj": the kept bytes end right behind the last object,
  // and the broken table after it is dropped.
  std::string sevenNew = "7 2 obj\n(new)\nendobj";
  std::string source = head + CAT + "% between\n" + two + sevenOld + sevenNew + "\nxref\ngarbage\nstartxref\n999\n%%EOF\n";
  SourceImage image;
  ASSERT_TRUE(makeImage(source, &image));
  ASSERT_EQ(0, rebuildCrossReference(&image));
  // The 10 is the length of "% between\n". With a head of 15 bytes and a catalog of 49, one is 15,
  // second is 15 + 49 + 10 = 74, and seven is 74 + 52 + 21 = 147, past the old revision. Object 7
  // is therefore listed at its later copy, with that copy's generation 2.
  long long one = head.size(), second = one + CAT.size() + 10, seven = second + two.size() + sevenOld.size();
  std::string kept = head + CAT + "% between\n" + two + sevenOld + sevenNew;
  EXPECT_EQ(rebuilt(kept, 7, {{one, 0}, {second, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {seven, 2}}, "1 0"),
            imageText(image));
}

TEST(Rebuild, HeaderAddedOnlyWhenTheFileDoesNotStartWithPercent) {
  std::string source = "junk\n" + CAT;
  SourceImage image;
  ASSERT_TRUE(makeImage(source + "trailer", &image));
  ASSERT_EQ(0, rebuildCrossReference(&image));
  std::string header = "%PDF-1.3\n%\xE2\xE3\xCF\xD3\n";
  std::string kept = source.substr(0, source.size() - 1);
  // The added header is 15 bytes and "junk\n" is 5, so object 1 moves to offset 20. The junk
  // itself is kept, while the "trailer" after the last object goes.
  EXPECT_EQ(rebuilt(header + kept, 1, {{15 + 5, 0}}, "1 0"), imageText(image));
}

// "#61" is the escape for "a" in a name, and a name also ends at a following "/", so each of the
// first four spellings is the catalog.
TEST(Rebuild, CatalogHoweverItsTypeIsSpelled) {
  struct Case {
    std::string object;
    std::string root;
  } cases[] = {
      {"3 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n", "3 0"},
      {"3 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n", "3 0"},
      {"3 0 obj\n<< /Type /Catalog/Pages 2 0 R >>\nendobj\n", "3 0"},
      {"3 0 obj\n<< /Type /C#61talog /Pages 2 0 R >>\nendobj\n", "3 0"},
      // another name, and a catalog named only in a string
      {"3 0 obj\n<< /Type /Catalogue /Pages 2 0 R >>\nendobj\n", "0 0"},
      {"3 0 obj\n<< /Title (/Catalog ) >>\nendobj\n", "0 0"},
  };
  for (const Case& c : cases) {
    SourceImage image;
    ASSERT_TRUE(makeImage("%PDF-1.4\n" + c.object, &image));
    ASSERT_EQ(0, rebuildCrossReference(&image));
    // Without a catalog the rebuild still succeeds and names "0 0" as the root.
    EXPECT_NE(std::string::npos, imageText(image).find("/Root " + c.root + " R")) << c.object;
  }
}

TEST(Rebuild, NeverTakesHeadersInsideStreamData) {
  // an embedded file: its own objects and "endobj" stand in the data
  std::string embedded = "1 0 obj\n<< /Type /Catalog >>\nendobj\n5 0 obj\n(inner)\nendobj\n";
  // Taken as objects, the embedded headers would do two kinds of harm: the inner object 1 would
  // replace the real catalog as its later revision, and object 5 would raise the highest number
  // from 4 to 5.
  std::string stream = "4 0 obj\n<< /Length " + std::to_string(embedded.size()) + " >>\nstream\n" + embedded +
                       "\nendstream\nendobj\n";
  struct Case {
    const char* name;
    std::string object;
  } cases[] = {
      {"direct length", stream},
      {"no length: first endstream", "4 0 obj\n<< >>\nstream\n" + embedded + "\nendstream\nendobj\n"},
  };
  for (const Case& c : cases) {
    std::string source = "%PDF-1.4\n" + CAT + c.object;
    SourceImage image;
    ASSERT_TRUE(makeImage(source, &image));
    ASSERT_EQ(0, rebuildCrossReference(&image)) << c.name;
    std::string kept = source.substr(0, source.size() - 1);
    // Only objects 1 and 4 are listed, at 9 and at 9 + 49 = 58; 2 and 3 are gaps.
    EXPECT_EQ(rebuilt(kept, 4, {{9, 0}, {0, 0}, {0, 0}, {9 + static_cast<long long>(CAT.size()), 0}}, "1 0"),
              imageText(image))
        << c.name;
  }
}

TEST(Rebuild, StreamOfAnUnrecognisedObjectIsPassedOver) {
  // "xobj" makes this no object header, yet the scan must still step over the stream data, or
  // object 9 inside it would be listed.
  std::string source = "%PDF-1.4\n" + CAT + "4 0 xobj\n<< >>\nstream\n9 0 obj\n(x)\nendobj\nendstream\nendobj\n";
  SourceImage image;
  ASSERT_TRUE(makeImage(source, &image));
  ASSERT_EQ(0, rebuildCrossReference(&image));
  // Nothing after the catalog was recognised, so the kept bytes end at its "endobj".
  EXPECT_EQ(rebuilt("%PDF-1.4\n" + CAT.substr(0, CAT.size() - 1), 1, {{9, 0}}, "1 0"), imageText(image));
}

// Each case gives its own code, and the caller finds its source untouched after any of them.
TEST(Rebuild, FailuresLeaveTheImageAsItWas) {
  struct Case {
    const char* name;
    std::string source;
    int code;
  } cases[] = {
      {"no object", "%PDF-1.4\nnothing here at all\n", REBUILD_NO_OBJECT},
      {"first object open", "%PDF-1.4\n1 0 obj\n<< /A 1 >>\n and never an end of it", REBUILD_FIRST_OBJECT_OPEN},
      {"empty", "", REBUILD_NO_OBJECT},
      {"trailer names encryption", "%PDF-1.4\n" + CAT + "trailer\n<< /Root 1 0 R /Encrypt 2 0 R >>\n", REBUILD_ENCRYPTED},
      {"encryption dictionary", "%PDF-1.4\n" + CAT + "2 0 obj\n<< /Filter /Standard /V 2 /O (x) /U (y) /P -4 >>\nendobj\n",
       REBUILD_ENCRYPTED},
      {"cross-reference stream names encryption",
       "%PDF-1.4\n" + CAT + "3 0 obj\n<< /Type /XRef /Encrypt 2 0 R /Length 0 >>\nstream\n\nendstream\nendobj\n",
       REBUILD_ENCRYPTED},
  };
  for (const Case& c : cases) {
    SourceImage image;
    // The empty source goes through here too, so a block of zero bytes must count as allocated.
    ASSERT_TRUE(makeImage(c.source, &image));
    const uint8_t* before = image.begin();
    EXPECT_EQ(c.code, rebuildCrossReference(&image)) << c.name;
    // The same address shows that the block was not exchanged; the next check shows that its bytes
    // were not changed either.
    EXPECT_EQ(before, image.begin()) << c.name;
    EXPECT_EQ(c.source, imageText(image)) << c.name;
  }
}

// An object without an end is an error only when it is the first one. Here the catalog is already
// complete, so the rebuild succeeds and the open object 2 is cut off with all that follows.
TEST(Rebuild, LaterObjectWithoutEndEndsTheScan) {
  std::string source = "%PDF-1.4\n" + CAT + "2 0 obj\n<< /Type /Pages /Kids [";
  SourceImage image;
  ASSERT_TRUE(makeImage(source, &image));
  ASSERT_EQ(0, rebuildCrossReference(&image));
  EXPECT_EQ(rebuilt("%PDF-1.4\n" + CAT.substr(0, CAT.size() - 1), 1, {{9, 0}}, "1 0"), imageText(image));
}

TEST(Rebuild, NoMemoryLeavesTheImage) {
  std::string source = "%PDF-1.4\n" + CAT;
  for (long n = 1; n <= 2; ++n) {
    SourceImage image;
    ASSERT_TRUE(makeImage(source, &image));
    // Set only after the image is made, so that the failure falls into the rebuild; 1 and 2 put it
    // at two different points there.
    platform::failAllocationAfter(n);
    EXPECT_EQ(REBUILD_NO_MEMORY, rebuildCrossReference(&image));
    // Zero turns the failing off again, so that the next round can make its image.
    platform::failAllocationAfter(0);
    EXPECT_EQ(source, imageText(image));
  }
}

}  // namespace

namespace {

// The old table after the last object leaves room: the new one is written
// over it in the same block, and the image ends after the new trailer.
TEST(Rebuild, NewTableTakesTheOldOnesPlace) {
  std::string objects = "%PDF-1.4\n" + CAT;
  // This is 9 + 21 + 401 = 431 bytes of old table, and the new table with its trailer takes only
  // 99, so no larger block is needed.
  std::string oldTable = "xref\n0 2\n" + std::string(20, ' ') + "\n" + std::string(400, '%') + "\n";
  SourceImage image;
  ASSERT_TRUE(makeImage(objects + oldTable, &image));
  const uint8_t* before = image.begin();
  ASSERT_EQ(0, rebuildCrossReference(&image));
  EXPECT_EQ(before, image.begin());
  // The image's length shrinks as well: nothing of the old table's "%" filling may follow the new
  // "%%EOF".
  EXPECT_EQ(rebuilt(objects.substr(0, objects.size() - 1), 1, {{9, 0}}, "1 0"), imageText(image));
}

}  // namespace

namespace {

TEST(Rebuild, NumbersBeyondTheFileSizeAreNotTaken) {
  // The number 8000000 is far above the file's length in bytes, which is the bound the scan holds
  // numbers to.
  std::string source = "%PDF-1.4\n" + CAT + "8000000 0 obj\n(far)\nendobj\n";
  SourceImage image;
  ASSERT_TRUE(makeImage(source, &image));
  ASSERT_EQ(0, rebuildCrossReference(&image));
  // The far object's bytes stay in the image, but it gets no entry and the highest number remains
  // 1.
  EXPECT_EQ(rebuilt(source.substr(0, source.size() - 1), 1, {{9, 0}}, "1 0"), imageText(image));
}

TEST(Rebuild, MemberNumbersBeyondTheFileSizeAreNotTaken) {
  // one member of a 200-byte file named 8,000,000 would make a table of eight million entries
  std::string source = "%PDF-1.5\n" + CAT +
                       "2 0 obj\n<< /Type /ObjStm /N 1 /First 10 /Length 15 >>\nstream\n8000000 0 (far)\nendstream\nendobj\n";
  SourceImage image;
  ASSERT_TRUE(makeImage(source, &image));
  ASSERT_EQ(0, rebuildCrossReference(&image));
  const std::string text = imageText(image);
  // Size 3 covers object 0, the catalog and the object stream itself; its member adds nothing, and
  // so no cross-reference stream is written for members.
  EXPECT_NE(std::string::npos, text.find("/Size 3/Root 1 0 R")) << text;
  EXPECT_EQ(std::string::npos, text.find("/XRefStm")) << text;
}

}  // namespace

TEST(Rebuild, LostPageTreeRootIsWrittenAnewFromItsKids) {
  // node 2 is gone; its kids name it, an old revision of page 3 and a page of another node do not count twice
  std::string head = "%PDF-1.4\n";
  // Page 3 comes twice, and only its later copy counts. Page 6 names node 5 as its parent and is
  // reached through that node, and object 7 names node 2 but is an annotation, not a page.
  std::string kids = "3 0 obj\n<< /Type /Page /Parent 2 0 R /Rotate 0 >>\nendobj\n"
                     "5 0 obj\n<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 >>\nendobj\n"
                     "6 0 obj\n<< /Type /Page /Parent 5 0 R >>\nendobj\n"
                     "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n"
                     "7 0 obj\n<< /Type /Annot /Parent 2 0 R >>\nendobj\n";
  std::string catalog = "1 0 obj\n<< /Type /Catalog /Pages 2 1 R >>\nendobj\n";
  // The generation 1 comes from the catalog's "2 1 R". Node 5 stands before page 3 because the
  // later copy of 3 follows it in the file, and the count of 2 is one page for each.
  std::string node = "2 1 obj\n<</Type/Pages/Kids[5 0 R 3 0 R ]/Count 2>>\nendobj\n";
  SourceImage image;
  ASSERT_TRUE(makeImage(head + catalog + kids + "trailer\n<< /Root 1 0 R >>\n", &image));
  ASSERT_EQ(0, rebuildCrossReference(&image));
  std::string text = imageText(image);
  const size_t at = (head + catalog + kids).size();  // the last "endobj", then one line feed
  EXPECT_EQ(node, text.substr(at, node.size()));
  // The new node is listed like a scanned object, at its own offset and with generation 1.
  EXPECT_NE(std::string::npos, text.find(entryLine(static_cast<long long>(at), 1)));

  // a root node that the scan finds is never written anew
  SourceImage whole;
  std::string two = "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  ASSERT_TRUE(makeImage(head + CAT + two + kids, &whole));
  ASSERT_EQ(0, rebuildCrossReference(&whole));
  // The rebuild writes its node without spaces, while the source's nodes have them, so this text
  // could only come from a newly written node.
  EXPECT_EQ(std::string::npos, imageText(whole).find("/Type/Pages/Kids["));
}

namespace {

// Scanned in pieces on threads, a file is rebuilt exactly as one thread's
// scan rebuilds it, wherever the pieces begin: inside stream data and strings
// that hold header lines, after a string that never closes (which changes how
// the rest of the file reads), at old trailers, at encryption met late.
TEST(Rebuild, PiecesOnThreadsGiveTheOneThreadImage) {
  // Thirty small pages, 10 to 39. Where a source holds the filler twice, the second copy is a
  // later revision of every one of them and must win even when different pieces find the two. All
  // name parent 2, which no source here holds, so the kids of the lost root are spread over the
  // pieces too.
  std::string filler;
  for (int n = 10; n < 40; ++n)
    filler += std::to_string(n) + " 0 obj\n<< /Type /Page /Parent 2 0 R /N (" + std::to_string(n) + ") >>\nendobj\n";
  // A piece that begins in here sees a believable object 5 and then an object 6 whose stream has
  // no end of its own.
  const std::string inner = "\n5 0 obj\n(inner)\nendobj\n6 0 obj\n<< /Length 3 >>\nstream\n";
  // Object 3 gives the true length of its data. Object 4 claims 999 bytes where there are 55, so
  // its length leads far past its "endstream".
  const std::string streams = "3 0 obj\n<< /Length " + std::to_string(inner.size()) + " >>\nstream\n" + inner +
                              "\nendstream\nendobj\n4 0 obj\n<< /Length 999 >>\nstream\n" + inner +
                              "endstream\nendobj\n";
  // The line "8 0 obj" and the first "endobj" are text of the string; only the last "endobj" ends
  // object 7.
  const std::string text = "7 0 obj\n(a string\n8 0 obj\nthat holds endobj\n) endobj\n";
  const std::string unclosed = "9 0 obj\n<< /A 1 >> (never closed\nendobj\n";
  // Two parentheses open and one closes, so how this reads depends on whether a string was already
  // open before it.
  const std::string laterStrings = "41 0 obj\n(x endobj 42 0 obj\n(y) endobj\n";
  const std::string trailer = "trailer\n<< /Root 1 0 R /Size 50 >>\n";
  // Object 43 has no "endobj", so what follows it is the next object's header.
  const std::string open = "43 0 obj\n<< /Open true >>\n";
  struct Case {
    const char* name;
    std::string source;
  } cases[] = {
      {"headers in streams and strings", "%PDF-1.4\n" + CAT + filler + streams + text + filler + trailer + open + filler},
      {"a string that never closes", "%PDF-1.4\n" + CAT + filler + unclosed + filler + laterStrings + text + filler},
      {"a string that never closes, in stream data",
       "%PDF-1.4\n" + CAT + filler + "3 0 obj\n<< /Length " + std::to_string(unclosed.size() + 1) +
           " >>\nstream\n\n" + unclosed + "\nendstream\nendobj\n" + filler + text + filler},
      {"encryption met late", "%PDF-1.4\n" + CAT + filler + streams + filler +
                                  "44 0 obj\n<< /Filter /Standard /V 2 /O (x) /U (y) /P -4 >>\nendobj\n" + filler},
      {"encryption in a trailer", "%PDF-1.4\n" + CAT + filler + "trailer\n<< /Encrypt 44 0 R >>\n" + filler},
      {"last object without end", "%PDF-1.4\n" + CAT + filler + streams + "45 0 obj\n<< /Length 10 >>\nstream\nabc"},
      {"junk, a number too large, then objects", "junk\n8000000 0 obj\n(far)\nendobj\n" + filler + CAT + text},
  };
  for (const Case& c : cases) {
    SourceImage alone;
    ASSERT_TRUE(makeImage(c.source, &alone));
    // A piece size above any file's length leaves the file whole, which gives the result to
    // compare with. It may be an error code, as in the encryption cases; then the pieces must give
    // the same code and leave the same bytes.
    const int code = rebuildCrossReference(&alone, SIZE_MAX);
    const std::string expected = imageText(alone);
    // every way of cutting it into 2 to 40 pieces
    for (size_t count = 2; count <= 40; ++count) {
      // Every count moves the cuts, so over the 39 rounds they fall into headers, strings, stream
      // data and trailers at differing places.
      const size_t piece = c.source.size() / count;
      SourceImage image;
      ASSERT_TRUE(makeImage(c.source, &image));
      ASSERT_EQ(code, rebuildCrossReference(&image, piece)) << c.name << ", pieces of " << piece;
      ASSERT_EQ(expected, imageText(image)) << c.name << ", pieces of " << piece;
    }
  }
}

}  // namespace
