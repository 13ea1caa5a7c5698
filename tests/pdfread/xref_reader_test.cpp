// The cross-reference reader over small hand-written files. Offsets inside
// entries are never verified by the reader, so the fixtures keep them short.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"

namespace {

// A file whose sections are given as text; "@N" in a section or trailer is
// replaced by the byte offset of section N (0-based), "@@" by the newest.
std::string buildFile(const std::vector<std::string>& sections, const std::string& tail = "%%EOF\n") {
  std::string file = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (const std::string& s : sections) {
    std::string text = s;
    // Only sections already placed have an offset, so a mark can name an earlier section but not a
    // later one or its own.
    for (size_t i = 0; i < offsets.size(); ++i) {
      std::string mark = "@" + std::to_string(i);
      // Searching again after each replacement fills in a mark that occurs more than once in the
      // section.
      for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), std::to_string(offsets[i]));
    }
    // The size before appending is the offset of the section's first byte. The first section lands
    // at 9, the length of the header line, which is why some texts below write 9 outright.
    offsets.push_back(file.size());
    file += text;
  }
  // The startxref names the last section, so callers list sections from oldest to newest and link
  // them through /Prev.
  file += "startxref\n" + std::to_string(offsets.back()) + "\n" + tail;
  return file;
}

// What one read left behind. The status is a copy, because lastStatus is shared by all reads and
// the next one may change it.
struct Read {
  bool ok;
  int32_t status;
  XrefTable table;
  TrailerRefs refs;
};

Read readText(const std::string& text) {
  Read r;
  // The image ends with this call, so the tests check only the table, the references and the
  // status that are handed back.
  SourceImage image;
  // The function returns a value, so the ASSERT form, which needs a void function, cannot be used
  // here.
  EXPECT_TRUE(loadSourceImageFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &image));
  r.ok = readCrossReference(image, &r.table, &r.refs);
  r.status = lastStatus;
  return r;
}

// "n:offset:kind" for every listed number, in ascending order.
std::string listing(const XrefTable& t) {
  std::string out;
  // An empty table has highest at -1, so the loop does not run and the listing is an empty string.
  for (int64_t n = 0; n <= t.highest; ++n) {
    const XrefEntry& e = t.entries[size_t(n)];
    // Numbers that fall between subsections have a slot in the table but were listed by no
    // section, so they are left out of the text.
    if (e.kind == XREF_UNLISTED) continue;
    // The kind is stored as the letter of the entry itself, so the cast prints "f" or "n".
    out += std::to_string(n) + ":" + std::to_string(e.offset) + ":" + char(e.kind) + " ";
  }
  return out;
}

// One section with a free entry and two entries in use; also the base of the truncation and
// startxref tests below.
const char kSingle[] =
    "xref\n0 3\n0000000000 65535 f \n0000000015 00000 n \n0000000079 00000 n \n"
    "trailer\n<< /Size 3 /Root 1 0 R /Info 2 0 R >>\n";

TEST(ReadCrossReference, SingleSection) {
  Read r = readText(buildFile({kSingle}));
  ASSERT_TRUE(r.ok) << r.status;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(listing(r.table), "0:0:f 1:15:n 2:79:n ");
  EXPECT_EQ(r.table.highest, 2);
  // Free entries count as listed too, so number 0 is one of the three.
  EXPECT_EQ(r.table.listedCount, 3);
  EXPECT_EQ(r.refs.rootNumber, 1);
  EXPECT_EQ(r.refs.rootGeneration, 0);
  EXPECT_EQ(r.refs.infoNumber, 2);
  EXPECT_FALSE(r.refs.encrypted);
}

TEST(ReadCrossReference, IncrementalUpdateNewestWinsAndFreeEntriesShadow) {
  std::string older =
      "xref\n0 4\n0000000000 65535 f \n0000000010 00000 n \n0000000020 00000 n \n0000000030 00000 n \n"
      "trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R >>\n";
  // The update relists 0 and 2, frees 3 and adds 5. Number 1 appears only in the older section,
  // and 4 in neither.
  std::string newer =
      "xref\n0 1\n0000000000 65535 f \n2 2\n0000000200 00000 n \n0000000000 00001 f \n5 1\n0000000500 00000 n \n"
      "trailer\n<< /Size 6 /Prev @0 >>\n";
  Read r = readText(buildFile({older, newer}));
  ASSERT_TRUE(r.ok) << r.status;
  // The newest section is read first and its entries stay: 2 keeps 200 and not 20, and 3 stays
  // free although the older section gives it offset 30. The older section adds just number 1,
  // which brings the count to five.
  EXPECT_EQ(listing(r.table), "0:0:f 1:10:n 2:200:n 3:0:f 5:500:n ");
  EXPECT_EQ(r.table.highest, 5);
  EXPECT_EQ(r.table.listedCount, 5);
  EXPECT_EQ(r.refs.rootNumber, 1);  // only the older trailer names it
  EXPECT_EQ(r.refs.infoNumber, -1);  // the newest trailer dropped it
  EXPECT_EQ(lookupObject(r.table, 3), DIAG_OBJECT_FREE);
  // Number 4 lies below the highest one but no section lists it, which has a status of its own,
  // apart from that of a freed object.
  EXPECT_EQ(lookupObject(r.table, 4), -92);
}

TEST(ReadCrossReference, FirstSubsectionOfASectionWinsAndOrderDoesNotMatter) {
  std::string section =
      "xref\n7 2\n0000000070 00000 n \n0000000080 00000 n \n0 2\n0000000000 65535 f \n0000000010 00000 n \n"
      "8 1\n0000000999 00000 n \ntrailer<</Root 1 0 R>>\n";
  Read r = readText(buildFile({section}));
  ASSERT_TRUE(r.ok) << r.status;
  // Number 8 is listed twice, by the run starting at 7 with offset 80 and later with 999; the
  // first stays. The run starting at 0 comes after the one at 7 and is still read in full.
  EXPECT_EQ(listing(r.table), "0:0:f 1:10:n 7:70:n 8:80:n ");
}

TEST(ReadCrossReference, EntryLayoutsAndCommentsReadAlike) {
  // The first layout has entries of 20 bytes, the second of 19, and the third and fourth reach 20
  // with other line ends. Comments may stand between entries and before the trailer, and the last
  // layout has no line ends within the section and no padded numbers.
  const std::string layouts[] = {
      "xref\n0 2\n0000000000 65535 f \n0000000015 00000 n \ntrailer\n<< /Root 1 0 R >>\n",
      "xref\n0 2\n0000000000 65535 f\n0000000015 00000 n\ntrailer\n<< /Root 1 0 R >>\n",
      "xref\r\n0 2\r\n0000000000 65535 f\r\n0000000015 00000 n\r\ntrailer\r\n<< /Root 1 0 R >>\r\n",
      "xref\r0 2\r0000000000 65535 f \r0000000015 00000 n \rtrailer\r<< /Root 1 0 R >>\r",
      "xref\n0 2\n% a comment\n0000000000 65535 f \n% another\n0000000015 00000 n \n% last\ntrailer % c\n<</Root 1 0 R>>\n",
      "xref 0 2 0 65535 f 15 0 n trailer<</Root 1 0 R>>\n",
  };
  for (const std::string& layout : layouts) {
    Read r = readText(buildFile({layout}));
    ASSERT_TRUE(r.ok) << layout << " status " << r.status;
    EXPECT_EQ(listing(r.table), "0:0:f 1:15:n ") << layout;
    EXPECT_EQ(r.refs.rootNumber, 1) << layout;
  }
}

// Entries one byte away from the fixed 20-byte shape read as tokens, with
// the values and failure codes that the token reading gives any entry.
TEST(ReadCrossReference, EntriesNearTheFixedShape) {
  struct Case {
    const char* entry;  // the entry of object 1
    const char* listing;
    int32_t status;
  };
  // The codes tell which field stopped the reading: -20 the offset, -21 the generation, -23 the
  // type letter. A colon and a slash are the byte values directly after "9" and before "0". The
  // slash also starts a new token, so "00" reads as the offset and it is the generation that
  // fails.
  const Case cases[] = {
      {"0000000015 00000 n \n", "0:0:f 1:15:n ", 0},
      {"00000000015 00000 n \n", "0:0:f 1:15:n ", 0},
      {"000000015 00000 n \n", "0:0:f 1:15:n ", 0},
      {"0000000015 0000 n \n", "0:0:f 1:15:n ", 0},
      {"0000000015  00000 n\n", "0:0:f 1:15:n ", 0},
      {"0000000015\t00000\tn\n", "0:0:f 1:15:n ", 0},
      {"0000000015 00000\nn\n", "0:0:f 1:15:n ", 0},
      {"0000000015 00000 f \n", "0:0:f 1:15:f ", 0},
      {"%c\n0000000015 00000 n \n", "0:0:f 1:15:n ", 0},
      {"0000000015 00000 x \n", "", -23},
      {"0000000015 00000n \n", "", -21},
      {"000000001x 00000 n \n", "", -20},
      // bytes just beside the digits, in the eight read as one word
      {"0000:00015 00000 n \n", "", -20},
      {"00/0000015 00000 n \n", "", -21},
      {"0000000015 0000x n \n", "", -21},
  };
  for (const Case& c : cases) {
    // The entry of object 0 keeps the fixed shape, so a difference in the result comes from the
    // entry under test.
    std::string section = std::string("xref\n0 2\n0000000000 65535 f \n") + c.entry + "trailer\n<< /Root 1 0 R >>\n";
    Read r = readText(buildFile({section}));
    EXPECT_EQ(r.status, c.status) << c.entry;
    // A failed read compares as an empty listing, which is what the failing cases expect.
    EXPECT_EQ(r.ok ? listing(r.table) : std::string(), c.listing) << c.entry;
  }
  // a fixed-shape entry whose type byte is the image's last byte
  Read last = readText("xref\n0 1\n0000000000 65535 f");
  EXPECT_FALSE(last.ok);
}

TEST(ReadCrossReference, StartxrefCommentsAndJunkAfterEof) {
  std::string section = kSingle;
  // The offset 9 is where the section starts, right after the header line. A comment stands
  // between the keyword and its number, and bytes that are no PDF syntax follow the end marker.
  std::string file = "%PDF-1.4\n" + section + "startxref\n% the offset follows\n9\n%%EOF\r\n\x01\x02junk\n";
  Read r = readText(file);
  ASSERT_TRUE(r.ok) << r.status;
  EXPECT_EQ(r.table.listedCount, 3);
  // a startxref that is commented out is passed over for the one before it
  file = "%PDF-1.4\n" + section + "startxref\n9\n% startxref\n% 999\n%%EOF\n";
  r = readText(file);
  ASSERT_TRUE(r.ok) << r.status;
}

TEST(ReadCrossReference, PrevValueRightBeforeTheTrailerEnd) {
  std::string older = "xref\n0 2\n0000000000 65535 f \n0000000010 00000 n \ntrailer<</Root 1 0 R>>\n";
  // No blank separates the /Prev number from the closing ">>", nor the /Size number from the next
  // key, so the delimiter alone has to end each number.
  std::string newer = "xref\n2 1\n0000000020 00000 n \ntrailer<</Size 3/Prev @0>>\n";
  Read r = readText(buildFile({older, newer}));
  ASSERT_TRUE(r.ok) << r.status;
  EXPECT_EQ(listing(r.table), "0:0:f 1:10:n 2:20:n ");
}

TEST(ReadCrossReference, EncryptionInAnyTrailerFails) {
  // Only the older trailer names /Encrypt, so the reader has to follow /Prev before it can tell
  // that the file is encrypted.
  std::string older = "xref\n0 2\n0000000000 65535 f \n0000000010 00000 n \n"
                      "trailer\n<< /Root 1 0 R /Encrypt 5 0 R >>\n";
  std::string newer = "xref\n2 1\n0000000020 00000 n \ntrailer\n<< /Prev @0 >>\n";
  Read r = readText(buildFile({older, newer}));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, DIAG_ENCRYPTED);
  // The flag outlives the failure while the table is emptied, so a caller can still tell
  // encryption from damage.
  EXPECT_TRUE(r.refs.encrypted);
  EXPECT_EQ(r.table.listedCount, 0);
  // an /Encrypt nested in another value of the trailer is no encryption
  r = readText(buildFile({"xref\n0 1\n0000000000 65535 f \ntrailer<< /X << /Encrypt 1 >> /Root 1 0 R >>\n"}));
  EXPECT_TRUE(r.ok) << r.status;
}

// The file is held as a string, not a pointer, since many of the cases are put together at run
// time.
struct FailureCase {
  const char* name;
  std::string file;
  int32_t status;
};

TEST(ReadCrossReference, FailuresLeaveNoTable) {
  std::string good = buildFile({kSingle});
  // the older section points back at the newer one
  std::string file = "%PDF-1.4\n";
  // buildFile can only point backwards, so the loop of two sections is assembled by hand. Its
  // first section needs the offset of the second, which is not known until the first is written.
  size_t first = file.size();
  file += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Prev XXXXXXXXXX >>\n";
  size_t second = file.size();
  file += "xref\n1 1\n0000000010 00000 n \ntrailer\n<< /Prev " + std::to_string(first) + " >>\n";
  char padded[16];
  // The number is padded to ten digits, as long as the placeholder, so putting it in moves no byte
  // and both recorded offsets stay right.
  std::snprintf(padded, sizeof padded, "%010zu", second);
  file.replace(file.find("XXXXXXXXXX"), 10, padded);
  file += "startxref\n" + std::to_string(second) + "\n%%EOF\n";

  // The same fault has a code for each place: a header that does not read gives -19 at the start
  // of a section, -29 later in the newest section and -90 in an older one. "prev loop to itself"
  // names 9, the section's own offset. The two-section loop goes from the second to the first and
  // back to the second, where it is noticed. In "number above the limit" the run would reach
  // 8388608.
  std::vector<FailureCase> cases = {
      {"neither %%EOF nor startxref", "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer<<>>\n", -15},
      // an update after the last %%EOF whose startxref is cut: the older sections are not the newest
      {"update cut before its startxref",
       "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer<<>>\nstartxref\n9\n%%EOF\nxref\n0 1\n0000000000 65535 f \n"
       "trailer<<>>\nstartx",
       -18},
      {"empty image", "", -15},
      {"no startxref", "%PDF-1.4\n%%EOF\n", -16},
      {"startxref without number", "%PDF-1.4\nstartxref\nxx\n%%EOF\n", -17},
      {"offset past the end", "%PDF-1.4\nstartxref\n99999\n%%EOF\n", -18},
      {"no section at the offset", buildFile({"garbage\n"}), -18},
      {"bad first header", buildFile({"xref\nx 1\ntrailer<<>>\n"}), -19},
      {"bad later count", buildFile({"xref\n0 1\n0000000000 65535 f \n3 x\ntrailer<<>>\n"}), -29},
      {"bad count in older section",
       buildFile({"xref\n0 1\n0000000000 65535 f \n3 x\ntrailer<<>>\n",
                  "xref\n1 1\n0000000010 00000 n \ntrailer<</Prev @0>>\n"}),
       -90},
      {"bad type byte", buildFile({"xref\n0 1\n0000000000 65535 x \ntrailer<<>>\n"}), -23},
      {"entry offset unreadable", buildFile({"xref\n0 2\n0000000000 65535 f \nabc 0 n\ntrailer<<>>\n"}), -20},
      {"no trailer", buildFile({"xref\n0 1\n0000000000 65535 f \nfoo<<>>\n"}), -81},
      {"trailer glued", buildFile({"xref\n0 1\n0000000000 65535 f \ntrailerx<<>>\n"}), -82},
      {"trailer without <<", buildFile({"xref\n0 1\n0000000000 65535 f \ntrailer [ ]\n"}), -84},
      {"trailer not closed", "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer<< /Size 1\nstartxref\n9\n%%EOF", -87},
      {"prev unreadable", buildFile({"xref\n0 1\n0000000000 65535 f \ntrailer<</Prev x>>\n"}), -89},
      {"prev loop to itself", buildFile({"xref\n0 1\n0000000000 65535 f \ntrailer<</Prev 9>>\n"}), -86},
      {"prev loop of two", file, -86},
      {"nothing listed", buildFile({"xref\n0 0\ntrailer<</Root 1 0 R>>\n"}), -88},
      {"number above the limit", buildFile({"xref\n8388607 2\n0 0 n \n0 0 n \ntrailer<<>>\n"}), -25},
      {"count beyond the bytes left", buildFile({"xref\n0 4000000000\n0000000000 65535 f \ntrailer<<>>\n"}), -24},
  };
  // every truncation of a good file fails cleanly (or still reads)
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Read r = readText(good.substr(0, cut));
    // A cut near the end can leave a file that still reads, so only the failing reads are held to
    // a negative status and an empty table.
    if (!r.ok) {
      EXPECT_LT(r.status, 0);
      EXPECT_EQ(r.table.listedCount, 0);
      EXPECT_TRUE(r.table.entries.empty());
    }
  }
  for (const FailureCase& c : cases) {
    Read r = readText(c.file);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_TRUE(r.table.entries.empty()) << c.name;
    EXPECT_EQ(r.table.highest, -1) << c.name;
    // The references are reset along with the table, even where a trailer was read: "nothing
    // listed" has a valid /Root and still ends with -1.
    EXPECT_EQ(r.refs.rootNumber, -1) << c.name;
  }
}

TEST(ReadCrossReference, NoInfoLeavesMinusOneAndUnreadableRootFallsBack) {
  std::string older = "xref\n0 2\n0000000000 65535 f \n0000000010 00000 n \ntrailer<</Root 1 0 R>>\n";
  // The newest /Root is a string and not a reference, so the value of the older trailer is taken.
  // An /Info is named by neither trailer, which leaves both its fields at -1.
  std::string newer = "xref\n2 1\n0000000020 00000 n \ntrailer<</Root (bad)/Prev @0>>\n";
  Read r = readText(buildFile({older, newer}));
  ASSERT_TRUE(r.ok) << r.status;
  EXPECT_EQ(r.refs.rootNumber, 1);
  EXPECT_EQ(r.refs.infoNumber, -1);
  EXPECT_EQ(r.refs.infoGeneration, -1);
}

TEST(ReadCrossReference, EveryAllocationFailureIsReported) {
  std::string older = "xref\n0 2\n0000000000 65535 f \n0000000010 00000 n \ntrailer<</Root 1 0 R>>\n";
  // Number 5000 makes the table reach far beyond the three entries that are listed.
  std::string newer = "xref\n5000 1\n0000000020 00000 n \ntrailer<</Prev @0>>\n";
  std::string text = buildFile({older, newer});
  SourceImage image;
  ASSERT_TRUE(loadSourceImageFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &image));
  // Each round lets a later allocation fail, starting with the first, until a read finishes
  // without reaching the failing one. That way the test needs no fixed number of allocations.
  for (long n = 1;; ++n) {
    XrefTable table;
    TrailerRefs refs;
    // The failure is armed after the image is loaded and the table declared, so the allocations
    // counted are those of the read.
    platform::failAllocationAfter(n);
    bool ok = readCrossReference(image, &table, &refs);
    // The count is taken before the failure is switched off, so that it belongs to this read.
    long calls = platform::allocationCalls();
    platform::failAllocationAfter(0);
    // Fewer calls than n means that the failure never struck, so this read must succeed with all
    // of its entries: 0, 1 and 5000.
    if (calls < n) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(table.listedCount, 3);
      break;
    }
    EXPECT_FALSE(ok) << n;
    // An allocation failure has the same status wherever it strikes, and no half-filled table is
    // left.
    EXPECT_EQ(lastStatus, -30) << n;
    EXPECT_TRUE(table.entries.empty());
  }
}

}  // namespace

// Junk before the header: whichever origin the startxref and the entries
// count from (the file's start or the header, alike or each its own), the
// table reads and every entry lands on its object.
TEST(ReadCrossReference, JunkBeforeTheHeaderEitherOrigin) {
  for (size_t junkBytes : {3u, 60u, 5000u}) {
    for (bool sectionsFromHeader : {false, true}) {
      for (bool entriesFromHeader : {false, true}) {
        SCOPED_TRACE(std::to_string(junkBytes) + (sectionsFromHeader ? " sections/header" : " sections/start") +
                     (entriesFromHeader ? " entries/header" : " entries/start"));
        // The three bytes of the UTF-8 mark come out of junkBytes, so a value below 3 would wrap
        // around. With the line feed the junk is one byte longer than junkBytes: 3 gives four
        // bytes.
        const std::string junk = "\xEF\xBB\xBF" + std::string(junkBytes - 3, 'j') + "\n";
        // The body starts at the header, so positions in it count from there; adding the junk's
        // size turns them into positions from the start of the file.
        std::string body = "%PDF-1.4\n";
        std::vector<size_t> at;
        for (int n = 1; n <= 3; ++n) {
          at.push_back(body.size());
          body += std::to_string(n) + " 0 obj\n<< /N " + std::to_string(n) + " >>\nendobj\n";
        }
        const size_t xref = body.size();
        body += "xref\n0 4\n0000000000 65535 f \n";
        char entry[32];
        for (size_t offset : at) {
          // With four bytes of junk, object 1 is written as 9 when counted from the header and as
          // 13 when counted from the file's start.
          std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset + (entriesFromHeader ? 0 : junk.size()));
          body += entry;
        }
        body += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref + (sectionsFromHeader ? 0 : junk.size())) + "\n%%EOF\n";
        const std::string file = junk + body;
        Read r = readText(file);
        ASSERT_TRUE(r.ok) << r.status;
        // Whichever origin was written, the offsets in the table must index the whole file, junk
        // included, so each is checked against the bytes found there.
        for (int n = 1; n <= 3; ++n)
          EXPECT_EQ(file.compare(size_t(r.table.entries[size_t(n)].offset), 8, std::to_string(n) + " 0 obj\n"), 0);
        // The position kept for the trailer also counts from the file's start and lies directly
        // behind the "<<".
        EXPECT_EQ(file.compare(size_t(r.refs.trailerFrom), 6, " /Size"), 0);
      }
    }
  }
}

// A subsection large enough to be read in runs on threads reads as the
// entries one by one do: at each seam between runs and at its ends, an entry
// of another layout, a bad one or numbers a newer section listed give the
// values, status and counts of the reading one by one.
TEST(ReadCrossReference, LargeSubsectionReadInRunsAsOneByOne) {
  // The large subsection holds numbers 1 to 299999 at 20 bytes each, close to six million bytes.
  constexpr int64_t COUNT = 300000;
  struct Case {
    const char* name;
    int64_t odd;          // the entry written otherwise, -1: none
    const char* oddText;  // its text, for an offset of 7
    const char* lineEnd;  // of every other entry
    bool newerSection;    // a newer section lists numbers 5 and COUNT / 2 first
    int32_t status;
  };
  // A short line has 19 bytes and the one with a comment 24, so the entries behind them no longer
  // lie at multiples of 20. A run that assumed they do would read from the wrong byte.
  const Case cases[] = {
      {"plain", -1, "", " \n", false, 0},
      {"carriage returns", -1, "", "\r\n", false, 0},
      {"short line at a seam", COUNT / 3, "0000000007 00000 n\n", " \n", false, 0},
      {"short line first", 1, "0000000007 00000 n\n", " \n", false, 0},
      {"tokens in the middle", COUNT / 2 + 1, "7 0 n\n", " \n", false, 0},
      {"comment before the last", COUNT - 1, "% c\n0000000007 00000 n \n", " \n", false, 0},
      {"free entry", COUNT / 4, "0000000007 00003 f \n", " \n", false, 0},
      {"bad type", COUNT / 2, "0000000007 00000 x \n", " \n", false, -23},
      {"newer section first", -1, "", " \n", true, 0},
  };
  // Number 0 has a subsection to itself, so the large one starts at number 1.
  const std::string head = "xref\n0 1\n0000000000 65535 f \n1 " + std::to_string(COUNT - 1) + "\n";
  // every entry of one line end, 20 bytes each
  auto entries = [&](const char* lineEnd) {
    std::string text;
    text.reserve(size_t(COUNT) * 20);
    char entry[32];
    for (int64_t n = 1; n < COUNT; ++n) {
      // Each offset is ten times its number, so an entry stored under the wrong number shows up.
      std::snprintf(entry, sizeof entry, "%010lld 00000 n%s", static_cast<long long>(n * 10), lineEnd);
      text += entry;
    }
    return text;
  };
  // Both texts are built once and copied for each case, since formatting some 300000 lines every
  // time would be slow.
  const std::string spaceLines = entries(" \n");
  const std::string returnLines = entries("\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string older = head + (c.lineEnd[0] == ' ' ? spaceLines : returnLines);
    // Entry n starts (n - 1) * 20 bytes after the head. All lines are still 20 bytes at this
    // point, so the replacement must come before anything that shifts them.
    if (c.odd > 0) older.replace(head.size() + size_t(c.odd - 1) * 20, 20, c.oddText);
    older += "trailer\n<< /Size " + std::to_string(COUNT) + " /Root 1 0 R >>\n";
    std::vector<std::string> sections{older};
    if (c.newerSection)
      sections.push_back("xref\n5 1\n0000000055 00000 n \n" + std::to_string(COUNT / 2) +
                         " 1\n0000000066 00002 n \ntrailer\n<< /Size 9 /Prev @0 >>\n");
    Read r = readText(buildFile(sections));
    ASSERT_EQ(r.status, c.status);
    if (c.status != 0) {
      EXPECT_FALSE(r.ok);
      continue;
    }
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.table.highest, COUNT - 1);
    // Numbers 0 to 299999 make COUNT entries. The two that the newer section lists as well are
    // counted once.
    EXPECT_EQ(r.table.listedCount, COUNT);
    EXPECT_EQ(r.refs.rootNumber, 1);
    // Mismatches are counted and checked once at the end, so a fault does not print a message for
    // each of the entries.
    int64_t wrong = 0;
    for (int64_t n = 1; n < COUNT; ++n) {
      const XrefEntry& e = r.table.entries[size_t(n)];
      int64_t offset = n == c.odd ? 7 : n * 10;
      // The case with the free entry is told by its position, COUNT / 4; it alone has generation 3
      // and the free kind.
      uint32_t generation = n == c.odd && c.odd == COUNT / 4 ? 3 : 0;
      uint8_t kind = n == c.odd && c.odd == COUNT / 4 ? XREF_FREE : XREF_IN_USE;
      // The newer section was read first, so its offsets 55 and 66 stand in place of 50 and
      // 1500000.
      if (c.newerSection && (n == 5 || n == COUNT / 2)) {
        offset = n == 5 ? 55 : 66;
        generation = n == 5 ? 0 : 2;
      }
      if (e.offset != offset || e.generation != generation || e.kind != kind) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}
