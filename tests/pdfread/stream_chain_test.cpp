// The cross-reference chain with stream sections: what readCrossReference
// makes of streams, hybrid trailers and their mixtures.
#include <gtest/gtest.h>

#include <string>

#include "tests/modern/modern_fixtures.h"
#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"
#include "tool/pdfread/xref_stream.h"

using fixture::Layout;
using fixture::Object;
using fixture::XrefForm;

namespace {

// Builds PDF files from fixtures, reads their cross-reference chain from memory and checks which
// section's entry each object ends up with. readText fills a Read with image, table and trailer
// references and copies lastStatus at once, because the lookups in bodyOf set it again. bodyOf
// then follows the table to an object's bytes, whether the object stands in the file or in an
// object stream.
struct Read {
  SourceImage image;
  XrefTable table;
  TrailerRefs refs;
  bool ok = false;
  int32_t status = 0;
};

void readText(const std::string& bytes, Read* r) {
  loadSourceImageFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r->image);
  r->ok = readCrossReference(r->image, &r->table, &r->refs);
  r->status = lastStatus;
}

std::string bodyOf(Read& r, int number) {
  const uint8_t* end = nullptr;
  const uint8_t* body = locateObjectBody(r.image, r.table, number, &end);
  // For an object standing directly in the file the end is that of the image, so the text runs on
  // past the object and the tests compare a prefix. An object that can't be located gives an empty
  // string.
  return body ? std::string(reinterpret_cast<const char*>(body), size_t(end - body)) : "";
}

TEST(StreamChain, NewestEntriesWinAcrossStreamAndClassicSections) {
  fixture::Built base = fixture::buildClassic(fixture::pageDocument(2));
  fixture::Built first =
      fixture::buildUpdate({{3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>", true}}, XrefForm::Stream, base);
  fixture::Built second =
      fixture::buildUpdate({{4, "<< /Type /Page /Parent 2 0 R /Rotate 270 >>"}}, XrefForm::Classic, first);

  Read r;
  readText(second.bytes, &r);
  ASSERT_TRUE(r.ok) << r.status;
  EXPECT_FALSE(r.table.fromStreams);  // the newest section is a table
  EXPECT_EQ(r.refs.rootNumber, 1);
  // This entry comes from the middle section: the newest one lists object 4 and leaves 3 to the
  // older sections.
  EXPECT_EQ(r.table.entries[3].kind, XREF_COMPRESSED);
  EXPECT_EQ(bodyOf(r, 3), "<< /Type /Page /Parent 2 0 R /Rotate 90 >>\n");
  EXPECT_EQ(bodyOf(r, 4).substr(0, 43), "<< /Type /Page /Parent 2 0 R /Rotate 270 >>");
  EXPECT_EQ(bodyOf(r, 1).substr(0, 33), "<< /Type /Catalog /Pages 2 0 R >>");
  // the update's own cross-reference stream is no object to carry over
  EXPECT_EQ(r.table.entries[size_t(first.highest)].kind, XREF_FREE);

  Read s;
  readText(first.bytes, &s);
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(s.table.fromStreams);
}

TEST(StreamChain, HybridTrailersShowTheObjectsTheirTableHides) {
  Layout hybrid;
  hybrid.form = XrefForm::Hybrid;
  fixture::Built file = fixture::build(fixture::pageDocument(2, "", true), hybrid);
  Read r;
  readText(file.bytes, &r);
  ASSERT_TRUE(r.ok) << r.status;
  // A classic table has no way to list an object held in an object stream, so this entry must come
  // from the stream that the trailer's /XRefStm names. Object 1 below stays an ordinary entry.
  EXPECT_EQ(r.table.entries[3].kind, XREF_COMPRESSED);
  EXPECT_EQ(bodyOf(r, 4), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\n");
  EXPECT_EQ(r.table.entries[1].kind, XREF_IN_USE);
}

TEST(StreamChain, BrokenStreamSectionsFailTheRead) {
  std::string good = fixture::build(fixture::pageDocument(1, "", true), Layout{}).bytes;
  // Kept up to and including "startxref\n", which is 10 bytes, so that a case can append an offset
  // of its own.
  std::string head = good.substr(0, good.rfind("startxref\n") + 10);
  // an update whose stream section names itself as the older one
  std::string looping = good;
  // The old length is the offset at which the appended section will start. Used as /Prev and as
  // startxref, it makes the section its own predecessor.
  std::string self = std::to_string(looping.size());
  looping += fixture::xrefStreamObject(9, {{9, fixture::entry7(1, int64_t(looping.size()), 0)}}, 10, true,
                                       " /Prev " + self) +
             "startxref\n" + self + "\n%%EOF\n";
  Layout encrypted;
  encrypted.extraTrailer = " /Encrypt 9 0 R";
  Layout hybrid;
  hybrid.form = XrefForm::Hybrid;
  std::string badHybrid = fixture::build(fixture::pageDocument(1, "", true), hybrid).bytes;
  // Steps over the 9 bytes of "/XRefStm " to the first digit of the offset. The digits shrink to
  // "1", which moves only bytes behind them, so the table before the trailer is still found.
  size_t stm = badHybrid.find("/XRefStm ") + 9;
  badHybrid.replace(stm, badHybrid.find(' ', stm) - stm, "1");

  struct Case {
    const char* name;
    std::string file;
    int32_t status;
  } cases[] = {
      {"encrypted", fixture::build(fixture::pageDocument(1, "", true), encrypted).bytes, DIAG_ENCRYPTED},
      {"startxref at an object that is no stream", head + "15\n%%EOF\n", DIAG_XREFSTM_STREAM},
      {"startxref at no object", head + "1\n%%EOF\n", -18},
      {"hybrid stream offset wrong", badHybrid, DIAG_XREFSTM_OFFSET},
      {"chain back to itself", looping, -86},
  };
  for (const Case& c : cases) {
    Read r;
    readText(c.file, &r);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    // A failed read leaves no entries, so a caller can't go on with part of a chain.
    EXPECT_TRUE(r.table.entries.empty()) << c.name;
  }
}

}  // namespace
