/*
 * Checks the reading of a single cross-reference stream, the binary form of the table, at a given
 * offset. Small files are built as text, or by the shared fixtures where a predictor and
 * compression are wanted, and readAt hands them to the reader and keeps the status. The results
 * gather in a Read. Its table carries over when the same Read is used again, which is how the
 * order of newer and older sections is tested, so unrelated cases each need a fresh one.
 */
#include "tool/pdfread/xref_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/modern/modern_fixtures.h"
#include "tool/pdfread/scan.h"

namespace {

struct Read {
  XrefTable table;
  TrailerRefs refs;
  XrefStreamSection section;
  int32_t status = 0;
};

void readAt(const std::string& file, int64_t offset, bool hybrid, Read* r) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(file.data());
  r->status = readXrefStreamSection(b, b + file.size(), offset, hybrid, &r->table, &r->refs, &r->section);
}

// A file holding only a cross-reference stream with the given dictionary
// entries and raw (unfiltered) entry bytes.
std::string streamFile(const std::string& dict, const std::string& data) {
  // The given entries come after /Type /XRef, so a case can repeat /Type and have its own value
  // stand last. /Length counts the data alone, without the line feed before endstream.
  return "%PDF-1.5\n9 0 obj\n<< /Type /XRef " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream\nendobj\n";
}
constexpr int64_t AT = 9;  // offset of "9 0 obj"

TEST(XrefStream, ReadsTheEntriesOfEveryTypeAndTheTrailerKeys) {
  // with a PNG predictor and Flate, as producers write it
  fixture::Built file = fixture::build(fixture::pageDocument(2, "", true), fixture::Layout{});
  Read r;
  readAt(file.bytes, file.xrefOffset, false, &r);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.refs.rootNumber, 1);
  EXPECT_EQ(r.refs.infoNumber, -1);
  EXPECT_EQ(r.section.prevOffset, -1);
  // The stream's own object number, which is also the highest one in this table.
  EXPECT_EQ(r.section.objectNumber, 6);
  EXPECT_EQ(r.table.highest, 6);
  EXPECT_EQ(r.table.entries[0].kind, XREF_FREE);
  EXPECT_EQ(r.table.entries[1].kind, XREF_IN_USE);
  EXPECT_EQ(file.bytes.compare(size_t(r.table.entries[1].offset), 8, "1 0 obj\n"), 0);
  EXPECT_EQ(r.table.entries[4].kind, XREF_COMPRESSED);
  EXPECT_EQ(r.table.entries[4].offset, 5);      // the object stream
  EXPECT_EQ(r.table.entries[4].generation, 1u); // its index there

  // raw bytes: a zero-width type field means type 1, /Index with two runs
  std::string data = {0, 0x10, 0, 0, 0x20, 1, 0, 0x30, 0};
  Read s;
  // Each entry has three bytes, two for the offset and one for the generation. The first run of
  // /Index gives number 3 the offset 0x10, the second gives 19 the offset 0x20 with generation 1,
  // and 20 the offset 0x30.
  readAt(streamFile("/Size 21 /W [0 2 1] /Index [3 1 19 2] /Root 3 0 R /Info 19 0 R /Prev 0", data), AT, false, &s);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.table.highest, 20);
  EXPECT_EQ(s.table.listedCount, 3);
  EXPECT_EQ(s.table.entries[3].offset, 0x10);
  EXPECT_EQ(s.table.entries[19].offset, 0x20);
  EXPECT_EQ(s.table.entries[19].generation, 1u);
  EXPECT_EQ(s.table.entries[20].offset, 0x30);
  // Number 4 lies between the two runs and must not be taken as listed.
  EXPECT_EQ(s.table.entries[4].kind, XREF_UNLISTED);
  EXPECT_EQ(s.refs.infoNumber, 19);
  // An offset of 0 is reported as written; a missing /Prev gives -1, as in the first half of the
  // test.
  EXPECT_EQ(s.section.prevOffset, 0);
}

TEST(XrefStream, NewerEntriesStayAndHybridStreamsFillOnlyFreeOnes) {
  std::string data = {1, 0, 0x40, 0, 1, 0, 0x50, 0, 2, 0, 7, 3};  // objects 1..3: n, n, compressed
  std::string file = streamFile("/Size 4 /W [1 2 1] /Index [1 3]", data);
  Read r;
  // Room has to be made before entries are set by hand, standing in for what a newer section would
  // have listed.
  ASSERT_TRUE(ensureXrefCapacity(&r.table, 3));
  r.table.entries[1] = {111, 0, XREF_IN_USE};
  r.table.entries[2] = {0, 1, XREF_FREE};
  r.table.highest = 2;
  r.table.listedCount = 2;
  readAt(file, AT, false, &r);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.table.entries[1].offset, 111);
  EXPECT_EQ(r.table.entries[2].kind, XREF_FREE);
  EXPECT_EQ(r.table.entries[3].kind, XREF_COMPRESSED);
  // The two set by hand and number 3 from the stream; a number already in the table is not counted
  // again.
  EXPECT_EQ(r.table.listedCount, 3);
  // The same bytes are read again as a hybrid file's stream. Now the free entry 2 gives way to the
  // one in the stream, while entry 1, which is in use, keeps 111.
  readAt(file, AT, true, &r);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.table.entries[1].offset, 111);
  EXPECT_EQ(r.table.entries[2].kind, XREF_IN_USE);
  EXPECT_EQ(r.table.entries[2].offset, 0x50);
}

TEST(XrefStream, EncryptIsReportedAsEncryption) {
  Read r;
  readAt(streamFile("/Size 1 /W [1 1 1] /Encrypt 5 0 R", std::string(3, '\0')), AT, false, &r);
  EXPECT_EQ(r.status, DIAG_ENCRYPTED);
  EXPECT_TRUE(r.refs.encrypted);
}

TEST(XrefStream, MalformedSectionsFailWithTheirCode) {
  // Three bytes are exactly one entry when each of the three fields is one byte wide.
  std::string three(3, '\0');
  // A status of 0 marks files that must read. Offset 400 lies past the end, and AT + 1 starts
  // inside the object header. The escapes #69, #54 and #52 stand for "i", "T" and "R", so "/#54ype
  // /X#52ef" is a last /Type that sets the right value again. A /Size of 2 needs six bytes where
  // three are given, and an /Index that is never closed spoils the whole dictionary.
  struct Case {
    std::string file;
    int64_t offset;
    int32_t status;
  } cases[] = {
      {streamFile("/Size 1 /W [1 1 1]", three), 400, DIAG_XREFSTM_OFFSET},
      {streamFile("/Size 1 /W [1 1 1]", three), AT + 1, DIAG_XREFSTM_OFFSET},
      {"%PDF-1.5\n9 0 obj\n<< /Type /XRef /Size 1 /W [1 1 1] >>\nendobj\n", AT, DIAG_XREFSTM_STREAM},
      {"%PDF-1.5\n9 0 obj\n<< /Type /XRef /Size 1 /W [1 1 1] >>\nstream\n\1\2\3", AT, DIAG_XREFSTM_STREAM},
      {"%PDF-1.5\n9 0 obj\n<< /Type /XRef /Size 1 /W [1 1 1] /Length 3 >>\nstream\n\1\2\3\nendstream\nendobj\n"
       "x",
       AT, 0},
      // the last entry of a key counts, and a name is its decoded value
      {streamFile("/Size 1 /W [1 1 1] /Type /ObjStm", three), AT, DIAG_XREFSTM_TYPE},
      {streamFile("/Type /ObjStm /S#69ze 1 /W [1 1 1] /#54ype /X#52ef", three), AT, 0},
      {"%PDF-1.5\n9 0 obj\n<< /Type /ObjStm /Size 1 /W [1 1 1] /Length 3 >>\nstream\n\1\2\3\nendstream\n", AT,
       DIAG_XREFSTM_TYPE},
      {streamFile("/W [1 1 1]", three), AT, DIAG_XREFSTM_SIZE},
      {streamFile("/Size -1 /W [1 1 1]", three), AT, DIAG_XREFSTM_SIZE},
      {streamFile("/Size 8388609 /W [1 1 1] /Index [0 1]", three), AT, DIAG_XREFSTM_SIZE},
      {streamFile("/Size 1", three), AT, DIAG_XREFSTM_WIDTHS},
      {streamFile("/Size 1 /W [1 1]", three), AT, DIAG_XREFSTM_WIDTHS},
      {streamFile("/Size 1 /W [1 1 1 1]", three), AT, DIAG_XREFSTM_WIDTHS},
      {streamFile("/Size 1 /W [1 9 1]", three), AT, DIAG_XREFSTM_WIDTHS},
      {streamFile("/Size 1 /W [1 -1 1]", three), AT, DIAG_XREFSTM_WIDTHS},
      {streamFile("/Size 1 /W [0 0 0]", three), AT, DIAG_XREFSTM_WIDTHS},
      {streamFile("/Size 1 /W [1 /x 1]", three), AT, DIAG_XREFSTM_WIDTHS},
      {streamFile("/Size 1 /W [1 1 1] /Index [0]", three), AT, DIAG_XREFSTM_INDEX},
      {streamFile("/Size 1 /W [1 1 1] /Index [0 1 /a 1]", three), AT, DIAG_XREFSTM_INDEX},
      {streamFile("/Size 1 /W [1 1 1] /Index [-1 1]", three), AT, DIAG_XREFSTM_INDEX},
      {streamFile("/Size 1 /W [1 1 1] /Index [8388607 2]", three), AT, DIAG_XREFSTM_INDEX},
      {streamFile("/Size 1 /W [1 1 1] /Index [0 2 1 8388607]", three), AT, DIAG_XREFSTM_INDEX},
      {streamFile("/Size 1 /W [1 1 1] /Index 0", three), AT, DIAG_XREFSTM_INDEX},
      {streamFile("/Size 1 /W [1 1 1] /Index [0 1", three), AT, DIAG_XREFSTM_STREAM},
      {streamFile("/Size 2 /W [1 1 1]", three), AT, DIAG_XREFSTM_SHORT},
      {streamFile("/Size 1 /W [1 1 1] /Index [5 1000000]", three), AT, DIAG_XREFSTM_SHORT},
      {streamFile("/Size 1 /W [1 1 1] /Filter /DCTDecode", three), AT, DIAG_XREFSTM_DECODE},
      {streamFile("/Size 1 /W [1 1 1] /Filter /FlateDecode", three), AT, DIAG_XREFSTM_DECODE},
      {streamFile("/Size 1 /W [1 1 1] /Prev (x)", three), AT, DIAG_XREFSTM_PREV},
      {streamFile("/Size 1 /W [1 1 1] /Prev -5", three), AT, DIAG_XREFSTM_PREV},
  };
  for (const Case& c : cases) {
    Read r;
    readAt(c.file, c.offset, false, &r);
    // The message skips the nine bytes of the header line, which are the same in each case, and
    // shows the start of the object.
    EXPECT_EQ(r.status, c.status) << c.file.substr(9, 80);
  }
}

TEST(XrefStream, DataInflatingFarBeyondItsEntriesIsABomb) {
  // three entries of three bytes may not inflate to a megabyte
  std::string bomb = fixture::deflateText(std::string(1u << 20, '\0'));
  Read r;
  // The entries need nine bytes in all, while the data inflates to 1048576.
  readAt(streamFile("/Size 3 /W [1 1 1] /Index [0 3] /Filter /FlateDecode", bomb), AT, false, &r);
  EXPECT_EQ(r.status, DIAG_XREFSTM_DECODE);
  // The failure comes before any entry is stored, so nothing counts as listed.
  EXPECT_EQ(r.table.listedCount, 0);
}

}  // namespace
