/*
 * Checks how an object kept inside an object stream is found: the table names the stream, the
 * stream is decoded, and its number and offset pairs give the member's bytes. Most tests build a
 * small source by hand together with a table that may contradict it, then compare the bytes or the
 * code of a lookup. The table also keeps what was decoded or has failed, so some tests look at its
 * records or count allocations to see that work is not repeated. The last test lets threads decode
 * ahead while lookups go on; the source bytes must stay in place while they run.
 */
#include "tool/pdfread/object_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/modern/modern_fixtures.h"
#include "tool/pdfread/pdf_types.h"
#include "tool/pdfread/xref_stream.h"

namespace {

// A source image with hand-placed objects and a table made to match.
struct Source {
  // Nine bytes, so the first object lies at offset 9. Declared before table and therefore
  // destroyed after it: threads working for the table read these bytes.
  std::string bytes = "%PDF-1.5\n";
  XrefTable table;

  // Room for numbers up to 20. The methods below index entries without a check, so a test with
  // higher numbers must raise the capacity first.
  Source() { ensureXrefCapacity(&table, 20); }
  void plain(int number, const std::string& body) {
    // The offset has to be taken before the object is appended, while the size is still the place
    // where it will start.
    table.entries[number] = {int64_t(bytes.size()), 0, XREF_IN_USE};
    bytes += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    table.highest = std::max<int64_t>(table.highest, number);
  }
  // an object stream whose data is pairs + bodies, deflated unless raw
  void objectStream(int number, const std::string& pairs, const std::string& bodies, const std::string& extra = "",
                    bool raw = false, std::string lengthValue = "") {
    std::string data = raw ? pairs + bodies : fixture::deflateText(pairs + bodies);
    // A test can pass its own text, such as "3 0 R" for an indirect length. Left empty, it becomes
    // the true size of the data as stored.
    if (lengthValue.empty()) lengthValue = std::to_string(data.size());
    // /N is half the number of spaces, so every number in pairs needs exactly one space after it:
    // "7 0 8 3 " has four, giving /N 2 and /First 8.
    plain(number, "<< /Type /ObjStm /N " + std::to_string(std::count(pairs.begin(), pairs.end(), ' ') / 2) +
                      " /First " + std::to_string(pairs.size()) + (raw ? "" : " /Filter /FlateDecode") +
                      " /Length " + lengthValue + extra + " >>\nstream\n" + data + "\nendstream");
  }
  // For a compressed entry the first field is the number of the stream, not an offset. Nothing
  // checks that the stream holds the object, which lets tests give wrong entries.
  void compressed(int number, int stream, uint32_t index) {
    table.entries[number] = {stream, index, XREF_COMPRESSED};
    table.highest = std::max<int64_t>(table.highest, number);
  }
  // Copies the member's bytes on success and leaves body alone on failure, so a test must check
  // the status before it relies on body.
  int32_t locate(int number, std::string* body) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t *start = nullptr, *stop = nullptr;
    int32_t status = locateCompressedObject(b, b + bytes.size(), table, number, &start, &stop);
    if (status == 0) body->assign(reinterpret_cast<const char*>(start), size_t(stop - start));
    return status;
  }
};

TEST(ObjectStream, FindsEachMemberWithinItsOwnBytesAndDecodesOnce) {
  // Both flags are set, so objects 1 to 4 all go into one object stream, number 5, and the
  // cross-reference stream becomes number 6.
  fixture::Built file = fixture::build(fixture::pageDocument(2, " /Rotate 90", true, true), fixture::Layout{});
  XrefTable table;
  TrailerRefs refs;
  XrefStreamSection section;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(file.bytes.data());
  ASSERT_EQ(readXrefStreamSection(b, b + file.bytes.size(), file.xrefOffset, false, &table, &refs, &section), 0);
  const uint8_t *start = nullptr, *stop = nullptr, *again = nullptr;
  // Indexed by object number, hence the empty first string. Each text ends with the newline the
  // fixture puts after a body, as a member runs up to the next one or to the end of the data.
  const char* expected[] = {"", "<< /Type /Catalog /Pages 2 0 R >>\n",
                            "<< /Type /Pages /Kids [3 0 R 4 0 R ] /Count 2 /Rotate 90 >>\n",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\n",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\n"};
  for (int n = 1; n <= 4; ++n) {
    ASSERT_EQ(locateCompressedObject(b, b + file.bytes.size(), table, n, &start, &stop), 0) << n;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(start), size_t(stop - start)), expected[n]);
  }
  ASSERT_EQ(locateCompressedObject(b, b + file.bytes.size(), table, 4, &again, &stop), 0);
  // start still points at object 4 from the last round of the loop. The same address means the
  // second lookup was answered from data already decoded.
  EXPECT_EQ(again, start);
  EXPECT_EQ(table.objectStreams.recordCount, 1u);
}

TEST(ObjectStream, TheStreamsOwnPairsDecideWhenTheIndexNamesAnotherObject) {
  Source s;
  // The bodies start after the 8 bytes of pairs, with 7 at offset 0 and 8 at offset 3, so 7 ends
  // where 8 begins.
  s.objectStream(5, "7 0 8 3 ", "(a)(b)", "", true);
  s.compressed(7, 5, 1);  // wrong index
  s.compressed(8, 5, 9);  // beyond the stream
  s.compressed(9, 5, 0);  // not in it at all
  std::string body;
  ASSERT_EQ(s.locate(7, &body), 0);
  EXPECT_EQ(body, "(a)");
  ASSERT_EQ(s.locate(8, &body), 0);
  EXPECT_EQ(body, "(b)");
  EXPECT_EQ(s.locate(9, &body), DIAG_OBJSTM_MISSING);
}

TEST(ObjectStream, LengthIsFollowedOnlyToAPlainObject) {
  // a /Length in another object stream is not followed (no recursion): the
  // data then ends at the first "endstream"
  Source s;
  // The 4 bytes of "7 0 " and the 12 of "(xendstream)" make 16. Were this length not followed, the
  // data would stop at the "endstream" inside the string.
  s.plain(3, "16");
  s.objectStream(5, "7 0 ", "(xendstream)", "", true, "3 0 R");
  s.objectStream(6, "8 0 ", "(eight)", "", true, "9 0 R");
  s.compressed(7, 5, 0);
  s.compressed(8, 6, 0);
  // Makes the /Length of stream 6 a compressed object. Its data holds no "endstream" of its own,
  // so the first one found is the real end and "(eight)" comes back whole.
  s.compressed(9, 5, 0);
  std::string body;
  ASSERT_EQ(s.locate(7, &body), 0);
  EXPECT_EQ(body, "(xendstream)");
  ASSERT_EQ(s.locate(8, &body), 0);
  EXPECT_EQ(body, "(eight)");
  // a stream that is itself compressed, or names itself
  s.compressed(10, 9, 0);
  s.compressed(11, 11, 0);
  EXPECT_EQ(s.locate(10, &body), DIAG_OBJSTM_NESTED);
  EXPECT_EQ(s.locate(11, &body), DIAG_OBJSTM_NESTED);
  EXPECT_EQ(s.locate(3, &body), DIAG_OBJSTM_NOT_COMPRESSED);
  // 12 lies above the highest number in the table and -1 below the first; both get the code of an
  // object that is not compressed.
  EXPECT_EQ(s.locate(12, &body), DIAG_OBJSTM_NOT_COMPRESSED);
  EXPECT_EQ(s.locate(-1, &body), DIAG_OBJSTM_NOT_COMPRESSED);
}

TEST(ObjectStream, DamagedStreamsFailWithTheirCodeAndAreTriedOnce) {
  // The cases vary one sound stream: "7 0 " is 4 bytes, "(a)" 3 and the newline 1, which gives
  // /First 4 and /Length 8. An offset of 9 counts from /First, so it points to byte 13, past those
  // 8.
  struct Case {
    std::string dictionary;  // the whole stream object body
    int32_t status;
  } cases[] = {
      {"<< /Type /XRef /N 1 /First 4 /Length 8 >>\nstream\n7 0 (a)\nendstream", DIAG_OBJSTM_TYPE},
      {"<< /Type /ObjStm /First 4 /Length 8 >>\nstream\n7 0 (a)\nendstream", DIAG_OBJSTM_COUNTS},
      {"<< /Type /ObjStm /N -1 /First 4 /Length 8 >>\nstream\n7 0 (a)\nendstream", DIAG_OBJSTM_COUNTS},
      {"<< /Type /ObjStm /N 1 /First 40 /Length 8 >>\nstream\n7 0 (a)\nendstream", DIAG_OBJSTM_COUNTS},
      {"<< /Type /ObjStm /N 900 /First 4 /Length 8 >>\nstream\n7 0 (a)\nendstream", DIAG_OBJSTM_COUNTS},
      {"<< /Type /ObjStm /N 2 /First 4 /Length 8 >>\nstream\n7 0 (a)\nendstream", DIAG_OBJSTM_OFFSETS},
      // a member placed outside the data has no bytes; the stream's others stay readable
      {"<< /Type /ObjStm /N 1 /First 4 /Length 8 >>\nstream\n7 9 (a)\nendstream", DIAG_OBJSTM_MISSING},
      {"<< /Type /ObjStm /N 1 /First 4 /Length 8 >>\nstream\n7 -1(a)\nendstream", DIAG_OBJSTM_MISSING},
      {"<< /Type /ObjStm /N 1 /First 4 /Length 8 >>\nstream\n0 0 (a)\nendstream", DIAG_OBJSTM_OFFSETS},
      {"<< /Type /ObjStm /N 1 /First 4 /Length 8 >>\nstream\n7 x (a)\nendstream", DIAG_OBJSTM_OFFSETS},
      {"<< /Type /ObjStm /N 1 /First 4 /Length 8 /Filter /FlateDecode >>\nstream\n7 0 (a)\nendstream",
       DIAG_OBJSTM_DECODE},
      {"<< /Type /ObjStm /N 1 /First 4 /Length 8 /Filter /DCTDecode >>\nstream\n7 0 (a)\nendstream",
       DIAG_OBJSTM_DECODE},
      {"<< /Type /ObjStm /N 1 /First 4 /Length 8 >>\nendobj", DIAG_OBJSTM_STREAM},
      {"<< /Type /ObjStm /N 1 /First 4 /Length 8 >>\nstream\n7 0 (a)", DIAG_OBJSTM_STREAM},
  };
  for (const Case& c : cases) {
    Source s;
    s.plain(5, c.dictionary);
    s.compressed(7, 5, 0);
    std::string body;
    EXPECT_EQ(s.locate(7, &body), c.status) << c.dictionary;
    long before = platform::allocationCalls();
    EXPECT_EQ(s.locate(7, &body), c.status) << c.dictionary;
    // The failure is kept in the table: a second lookup returns the same code without a single
    // allocation.
    EXPECT_EQ(platform::allocationCalls(), before) << "decoded again: " << c.dictionary;
  }
  // the stream's header must be the stream's number
  Source s;
  s.plain(5, "<< /Type /ObjStm /N 1 /First 4 /Length 8 >>\nstream\n7 0 (a)\nendstream");
  // Entry 6 now leads to the object whose header says 5, so a lookup through stream 6 must refuse
  // it.
  s.table.entries[6] = s.table.entries[5];
  s.compressed(7, 6, 0);
  std::string body;
  EXPECT_EQ(s.locate(7, &body), DIAG_OBJSTM_HEADER);
}

TEST(ObjectStream, ABombFailsAtTheBound) {
  Source s;
  std::string pairs = "7 0 ";
  // Only the deflated form goes into the source. Inflated, the one member would take more than 65
  // MiB.
  std::string bomb = fixture::deflateText(pairs + "(" + std::string(65u << 20, 'a') + ")");
  s.plain(5, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " + std::to_string(bomb.size()) +
                 " >>\nstream\n" + bomb + "\nendstream");
  s.compressed(7, 5, 0);
  std::string body;
  EXPECT_EQ(s.locate(7, &body), DIAG_OBJSTM_TOO_LARGE);
}

TEST(ObjectStream, NoMemoryFailsCleanlyAndALaterTrySucceeds) {
  Source s;
  s.objectStream(5, "7 0 8 4 ", "(a) (b)");
  s.compressed(7, 5, 0);
  s.compressed(8, 5, 1);
  std::string body;
  for (long n = 1; n <= 12; ++n) {
    // Each round needs a table with no decoded streams, or the lookup would find its data ready
    // and allocate nothing. Only the entries and the highest number are copied; the used table is
    // released at the end of the round.
    XrefTable fresh;
    ensureXrefCapacity(&fresh, 20);
    for (int i = 0; i <= 20; ++i) fresh.entries[i] = s.table.entries[i];
    fresh.highest = s.table.highest;
    std::swap(fresh, s.table);
    // Armed only after the new table is set up, so that the count applies to the lookup alone.
    platform::failAllocationAfter(n);
    int32_t status = s.locate(8, &body);
    platform::failAllocationAfter(0);
    EXPECT_TRUE(status == 0 || status == DIAG_OBJSTM_NO_MEMORY) << n << " " << status;
    // The same table is asked again. Unlike damage, a lack of memory must not be remembered as the
    // stream's result.
    ASSERT_EQ(s.locate(8, &body), 0) << n;
    EXPECT_EQ(body, "(b)");
  }
}

TEST(ObjectStream, StreamsDecodedAheadOnThreadsReadAsTheLookupsWouldInAnyOrder) {
  // a source of 2 MiB and more, so that threads decode the streams while the lookups go on
  constexpr int STREAMS = 96;
  constexpr int MEMBERS = 20;
  // Each stream takes 21 numbers, its own and those of its 20 members: the first is 2 with members
  // 3 to 22, the last 1997 with members up to 2017.
  const int highest = 1 + STREAMS * (MEMBERS + 1);
  for (int order = 0; order < 3; ++order) {
    Source s;
    ensureXrefCapacity(&s.table, highest);
    s.plain(1, "(" + std::string(3u << 20, 'p') + ")");
    for (int k = 0; k < STREAMS; ++k) {
      const int stream = 2 + k * (MEMBERS + 1);
      std::string pairs, bodies;
      for (int m = 0; m < MEMBERS; ++m) {
        // The offset is the length of the bodies so far: "(3) " puts member 4 at 4. The space
        // after each body belongs to it and is expected back below.
        pairs += std::to_string(stream + 1 + m) + " " + std::to_string(bodies.size()) + " ";
        bodies += "(" + std::to_string(stream + 1 + m) + ") ";
        s.compressed(stream + 1 + m, stream, uint32_t(m));
      }
      s.objectStream(stream, pairs, bodies);
    }
    // Taken after the last append, since growing the string may move its bytes.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s.bytes.data());
    decodeObjectStreamsAhead(b, b + s.bytes.size(), s.table);
    ASSERT_EQ(s.table.objectStreams.aheadCount, size_t(STREAMS));
    EXPECT_NE(s.table.objectStreams.aheadRun, nullptr);
    // the last streams first, the threads' own order, or every other one: each member its own bytes
    for (int i = 0; i < STREAMS * (MEMBERS + 1); ++i) {
      // In the third order i * 7 modulo 2016 gives only multiples of 7, so each stream is asked
      // for its seventh and fourteenth members, seven times over. That still reaches all 96
      // streams.
      int n = order == 0 ? highest - i : order == 1 ? 2 + i : 2 + (i * 7) % (STREAMS * (MEMBERS + 1));
      // These are the numbers of the streams themselves, which are plain objects and have no
      // member to find.
      if ((n - 2) % (MEMBERS + 1) == 0) continue;
      std::string body;
      ASSERT_EQ(s.locate(n, &body), 0) << n;
      EXPECT_EQ(body, "(" + std::to_string(n) + ") ");
    }
    // One record for each stream, whether a thread or a lookup decoded it.
    EXPECT_EQ(s.table.objectStreams.recordCount, size_t(STREAMS));
  }
  // a table let go while its streams are still being decoded ends its threads first
  Source s;
  ensureXrefCapacity(&s.table, 40);
  s.plain(1, "(" + std::string(3u << 20, 'p') + ")");
  for (int k = 0; k < 8; ++k) {
    // A megabyte for each member gives the threads work that may still be going on when the table
    // is replaced.
    s.objectStream(2 + 2 * k, std::to_string(3 + 2 * k) + " 0 ", "(" + std::string(1u << 20, 'a' + k) + ")");
    s.compressed(3 + 2 * k, 2 + 2 * k, 0);
  }
  const uint8_t* b = reinterpret_cast<const uint8_t*>(s.bytes.data());
  decodeObjectStreamsAhead(b, b + s.bytes.size(), s.table);
  // Replacing the table releases the old one while s.bytes is still alive, so its threads can end
  // before the bytes they read go away.
  s.table = XrefTable();
}

}  // namespace
