// The scanning helpers against the results and codes their callers rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tool/pdfread/object_lookup.h"
#include "tool/pdfread/dictionary.h"
#include "tool/pdfread/scan.h"

namespace {

// Feeds short in-memory texts to the byte scanners and to the object lookup built on them,
// checking the answer and, for most of them, the code left in lastStatus. Most tests walk a table
// of cases: each text is copied into a std::string, and the scanner gets a begin and an end
// pointer into that copy, which has to stay alive and unchanged while the pointers are used. The
// last tests fill an XrefTable by hand and follow an object number to its offset and then to its
// body. lastStatus is shared by the scanners, so it is read before the next scanner call.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct NumberCase {
  const char* text;
  int64_t value;
  int32_t status;
  int cursorAfter;  // cursor offset afterwards
};

TEST(ReadNumber, Cases) {
  // The codes tell the failures apart: -9 for an empty range, -10 when nothing but space or
  // comment is left, -11 when no acceptable number starts, -12 when the digits run into the end of
  // the range, -13 for a bad byte after the digits or a value too large for int64_t. "17" fails
  // with -12 because nothing shows that the number is complete. A delimiter is left unread: "5]"
  // leaves the cursor at 1.
  const NumberCase cases[] = {
      {"  %c\n\r 17 ", 17, 0, 9},
      {"17", -1, -12, 0},
      // signs as readers take them: only "-0" of the negative numbers is one
      {"+5 ", 5, 0, 2},
      {"-0 ", 0, 0, 2},
      {"+0]", 0, 0, 2},
      {"-5 ", -1, -11, 0},
      {"- 5", -1, -11, 0},
      {"-", -1, -11, 0},
      {"5. ", -1, -13, 0},
      {"5x ", -1, -13, 0},
      {"5]", 5, 0, 1},
      {"5/", 5, 0, 1},
      {"5%", 5, 0, 1},
      {"5<", 5, 0, 1},
      {"0000000009 ", 9, 0, 10},
      {"   ", -1, -10, 3},
      {"%no line end", -1, -10, 12},
      {"\xB5 ", -1, -11, 0},
      {"99999999999999999999 ", -1, -13, 0},
      {"", -1, -9, 0},
  };
  for (const NumberCase& c : cases) {
    std::string text = c.text;
    const uint8_t* cursor = bytes(text);
    int64_t value = readNumber(cursor, bytes(text) + text.size());
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(lastStatus, c.status) << c.text;
    // A rejected number puts the cursor back where it started, but a range of nothing but space or
    // comment leaves it at the end: 3 for three spaces.
    EXPECT_EQ(cursor - bytes(text), c.cursorAfter) << c.text;
  }
}

TEST(SkipSpaceAndComments, StopsOnFirstSignificantByteOrFails) {
  std::string text = " \t% note\r\n  x";
  const uint8_t* cursor = bytes(text);
  // The result is the number of bytes passed. The comment ends at the CR at 8, then LF and two
  // spaces follow, so x stands at 12.
  EXPECT_EQ(skipSpaceAndComments(cursor, bytes(text) + text.size()), 12);
  EXPECT_EQ(*cursor, 'x');
  std::string open = "  % to the end";
  cursor = bytes(open);
  // A comment that is still open at the end of the range leaves no significant byte, which is a
  // failure and not a count.
  EXPECT_EQ(skipSpaceAndComments(cursor, bytes(open) + open.size()), -1);
}

struct KeywordCase {
  const char* text;
  const char* keyword;
  int position;  // -1: not found
};

TEST(FindLastKeyword, Cases) {
  // A match needs a boundary on both sides, so "x%%EOF" and "%%EOFx" fail, while a following %
  // counts as one. A keyword inside a comment is passed over even with a space before it, so the
  // search goes on back to the startxref at 0.
  const KeywordCase cases[] = {
      {"a\n%%EOF\nxx %%EOF\r\njunk bytes", "%%EOF", 11},
      {"a\n%%EOF", "%%EOF", 2},
      {"a\nx%%EOF", "%%EOF", -1},
      {"a\n%%EOFx", "%%EOF", -1},
      {"startxref\n10\n%startxref\n20\n", "startxref", 0},
      {"startxref\n10\n% old startxref\n20\n", "startxref", 0},
      {"startxref%\n", "startxref", 0},
      {"EOF", "%%EOF", -1},
  };
  for (const KeywordCase& c : cases) {
    std::string text = c.text;
    // The search runs backwards, so the cursor goes in at the end of the text and comes out on the
    // first byte of the match.
    const uint8_t* cursor = bytes(text) + text.size();
    bool found = findLastKeyword(bytes(text), cursor, c.keyword);
    if (c.position < 0) {
      EXPECT_FALSE(found) << c.text;
      EXPECT_EQ(lastStatus, -14) << c.text;
    } else {
      ASSERT_TRUE(found) << c.text;
      EXPECT_EQ(cursor - bytes(text), c.position) << c.text;
    }
  }
  std::string text = "x";
  const uint8_t* cursor = bytes(text) + 1;
  // An empty keyword is refused with a code of its own, -13, and not reported as the -14 of a
  // keyword that isn't there.
  EXPECT_FALSE(findLastKeyword(bytes(text), cursor, ""));
  EXPECT_EQ(lastStatus, -13);
}

struct KeyCase {
  const char* dictionary;  // the bytes inside "<<" and ">>"
  const char* key;
  const char* expectedAt;  // the text at the found key, nullptr when not found
  int32_t status;
};

TEST(FindKey, FindsOnlyTheDictionarysOwnKeys) {
  // Code -2 means the key is absent. Code -3 is for a range that ends within a name matching the
  // start of the key, as /Lon does for /Longer. Escapes are decoded before comparing: #61 is "a",
  // so /Rot#61te matches, while /Rotat#65x decodes to /Rotatex and doesn't.
  const KeyCase cases[] = {
      {"/Title (a /Rotate 5) /Rotate 90", "/Rotate", "/Rotate 90", 0},
      {"/Rotatex 90", "/Rotate", nullptr, -2},
      {"/Rotate/Foo", "/Rotate", "/Rotate/Foo", 0},
      {"/Rotate[1]", "/Rotate", "/Rotate[1]", 0},
      {"/Rotate<<>>", "/Rotate", "/Rotate<<>>", 0},
      {"/Rotate(x)", "/Rotate", "/Rotate(x)", 0},
      {"/Rotate)", "/Rotate", nullptr, -2},
      {"/A 1/Rotate 2", "/Rotate", "/Rotate 2", 0},
      // values that carry the key's bytes are passed over
      {"/Resources << /Font << /F1 << /Type /Font >> >> >> /Type /Page", "/Type", "/Type /Page", 0},
      {"/Kids [ /Rotate 3 0 R ] /Rotate 180", "/Rotate", "/Rotate 180", 0},
      {"/Name /Rotate /Rotate 270", "/Rotate", "/Rotate 270", 0},
      {"/Parent 3 0 R /Rotate 90", "/Rotate", "/Rotate 90", 0},
      {"/ID [<ab><cd>] /Root 1 0 R", "/Root", "/Root 1 0 R", 0},
      {"/S <2F526F6F74> /Root 1 0 R", "/Root", "/Root 1 0 R", 0},
      {"/A (unbalanced \\) paren) /Root 1 0 R", "/Root", "/Root 1 0 R", 0},
      {"% /Root 9 0 R\n/Root 1 0 R", "/Root", "/Root 1 0 R", 0},
      {"/AcroForm << /Fields [] /Type /Font >> /Type /Catalog", "/Type", "/Type /Catalog", 0},
      {"/Type /Page", "/Rotate", nullptr, -2},
      {"/Unfinished (never closed", "/Rotate", nullptr, -2},
      {"/A 1 /Lon", "/Longer", nullptr, -3},
      // a key is its decoded name, and of a repeated key the last entry counts
      {"/Rot#61te 90", "/Rotate", "/Rot#61te 90", 0},
      {"/#52#6F#74#61#74#65 90", "/Rotate", "/#52#6F#74#61#74#65 90", 0},
      {"/Rotate 90 /A 1 /Rot#61te 180 /B 2", "/Rotate", "/Rot#61te 180 /B 2", 0},
      {"/Rotate#00 90", "/Rotate", nullptr, -2},
      {"/Rot#6 90", "/Rotate", nullptr, -2},
      {"/Rotat#65x 90", "/Rotate", nullptr, -2},
  };
  for (const KeyCase& c : cases) {
    std::string text = c.dictionary;
    const uint8_t* found = findKey(c.key, bytes(text), bytes(text) + text.size());
    EXPECT_EQ(lastStatus, c.status) << c.dictionary;
    if (!c.expectedAt) {
      EXPECT_EQ(found, nullptr) << c.dictionary;
    } else {
      ASSERT_NE(found, nullptr) << c.dictionary;
      // The found pointer is read as a C string up to the terminator that ends the text, so
      // expectedAt has to hold everything from the key to the end of the dictionary text.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(found)), c.expectedAt) << c.dictionary;
    }
  }
}

TEST(FindKeys, OnePassAgreesWithFindKey) {
  const char* const keys[] = {"/Type", "/Kids", "/Rotate", "/Count"};
  // In the first text the /Rotate inside /Resources must not count and the later /Type must win,
  // which gives two hits, /Type and /Kids. In the fourth, /K#69ds is /Kids and /C#6funt a second
  // /Count.
  const std::string dictionaries[] = {
      "/Resources << /Type /Font /Rotate 5 >> /Kids [1 0 R] /Type /Pages /Type /Other",
      "/Count 3>>",
      "/Rotate(x)/Rotatex 1 /Kids(/Type)",
      "/Type /Page /K#69ds [1 0 R] /Type /Pages /Count 1 /C#6funt 2",
      "",
  };
  for (const std::string& d : dictionaries) {
    // Left unset on purpose of the check: findKeys has to fill each slot, with nullptr for a key
    // it doesn't find, or the comparison below reads garbage.
    const uint8_t* found[4];
    int hits = findKeys(keys, 4, bytes(d), bytes(d) + d.size(), found);
    int expectedHits = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t* one = findKey(keys[i], bytes(d), bytes(d) + d.size());
      EXPECT_EQ(found[i], one) << d << " " << keys[i];
      expectedHits += one != nullptr;
    }
    // Hits count the keys found, not their entries, so a repeated key adds one.
    EXPECT_EQ(hits, expectedHits) << d;
  }
}

TEST(FindKey, StopsAtTheDictionaryEndWhenGivenALongerRange) {
  // The range may start on the opening "<<" itself, and the /Rotate after the closing ">>" belongs
  // to no dictionary searched here.
  std::string text = "<< /Type /Page >> /Rotate 90";
  EXPECT_EQ(findKey("/Rotate", bytes(text), bytes(text) + text.size()), nullptr);
  const uint8_t* type = findKey("/Type", bytes(text), bytes(text) + text.size());
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type - bytes(text), 3);
}

struct DictEndCase {
  const char* text;  // starts just after an opening "<<"
  int position;      // of the closing ">>", -1 when none
};

TEST(FindDictEnd, Cases) {
  // Brackets in strings, comments and hex strings don't close anything. In " /H <ab>>>" the first
  // > at 7 ends the hex string, so the dictionary ends at 8.
  const DictEndCase cases[] = {
      {" /A 1 >>", 6},
      {" /A << /B 2 >>>> rest", 14},
      {" /A (>>) /B 1 >>", 14},
      {" % >> \n >>", 8},
      {" /H <ab>>>", 8},
      {" /A [<< /X 1 >>] >>", 17},
      {"/A<</B<</C 1>>>>>>", 16},
      {" /A (open", -1},
      {" /A 1", -1},
      {">>", 0},
  };
  for (const DictEndCase& c : cases) {
    std::string text = c.text;
    const uint8_t* end = findDictEnd(bytes(text), bytes(text) + text.size());
    if (c.position < 0)
      EXPECT_EQ(end, nullptr) << c.text;
    else
      EXPECT_EQ(end ? end - bytes(text) : -1, c.position) << c.text;
  }
}

// What a scan learns of unclosed strings changes no answer: the same ends,
// in any order of searches, over texts of brackets, nested and escaped
// parentheses and comments.
TEST(FindDictEnd, KnownUnclosedStringsChangeNoAnswer) {
  const char alphabet[] = "((()))\\<<>> a%\n";
  uint32_t seed = 1;
  // The fixed seed repeats the same texts on each run. The unsigned product wraps by definition,
  // and the shift drops the low bits, which repeat after short periods in such a generator.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Lengths run from 1 to 200, so the remainder by text.size() below never divides by zero. The
    // "- 1" keeps the alphabet's terminating zero out of the texts.
    for (size_t n = 1 + next() % 200; text.size() < n;) text += alphabet[next() % (sizeof alphabet - 1)];
    const uint8_t* end = bytes(text) + text.size();
    // One record serves the 20 searches of a text and is made anew for the next, since what it
    // learned holds for these bytes alone.
    UnclosedStrings known;
    for (int search = 0; search < 20; ++search) {
      const uint8_t* from = bytes(text) + next() % text.size();
      ASSERT_EQ(findDictEnd(from, end), findDictEnd(from, end, &known)) << text << " from " << from - bytes(text);
    }
  }
}

TEST(OpenObject, ChecksHeaderAndAnswersBody) {
  std::string image = "%PDF-1.4\n12 0 obj % note\n<< /Type /Page >>\nendobj\n";
  const uint8_t* begin = bytes(image);
  const uint8_t* end = begin + image.size();
  // The header starts at 9, after the nine bytes of "%PDF-1.4\n". The comment between obj and the
  // body is skipped.
  const uint8_t* body = openObject(begin, end, 9, 12);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(*body, '<');
  EXPECT_EQ(lastStatus, 0);

  struct {
    int64_t offset;
    int64_t number;
    int32_t status;
  } failures[] = {{9, 13, -97}, {-1, 12, -96}, {int64_t(image.size()) + 1, 12, -96}, {0, 1, -97}};
  for (auto& f : failures) {
    EXPECT_EQ(openObject(begin, end, f.offset, f.number), nullptr);
    EXPECT_EQ(lastStatus, f.status) << f.offset;
  }
  // Each text breaks off or goes wrong one step later or earlier in the header: -98 for the
  // generation, -99 when nothing follows it, -100 for a wrong or cut keyword, -101 when no body
  // follows.
  std::string truncated[] = {"12 0 ob", "12 0 ", "12 0 obj", "12 0 xyz <<", "12 x obj"};
  int32_t codes[] = {-100, -99, -101, -100, -98};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(openObject(bytes(truncated[i]), bytes(truncated[i]) + truncated[i].size(), 0, 12), nullptr);
    EXPECT_EQ(lastStatus, codes[i]) << truncated[i];
  }
}

TEST(LookupObject, AnswersOffsetsAndCodesByKind) {
  XrefTable table;
  ASSERT_TRUE(table.entries.allocate(8, XrefEntry{0, 0, XREF_UNLISTED}));
  table.entries[0] = XrefEntry{0, 65535, XREF_FREE};
  table.entries[1] = XrefEntry{15, 0, XREF_IN_USE};
  table.entries[3] = XrefEntry{7, 2, XREF_COMPRESSED};
  table.entries[5] = XrefEntry{900, 0, XREF_IN_USE};  // above highest: not listed
  // The table has room for 8 entries, but highest is the bound that counts, so entry 5 is not
  // looked at.
  table.highest = 3;
  EXPECT_EQ(lookupObject(table, 1), 15);
  EXPECT_EQ(lastStatus, 0);
  // A failed lookup returns its code as the result too, so one column checks both. Unlisted,
  // negative and too large numbers share -92.
  struct {
    int64_t number;
    int64_t result;
  } cases[] = {{0, DIAG_OBJECT_FREE}, {2, -92}, {3, DIAG_OBJECT_COMPRESSED}, {5, -92}, {-1, -92}, {99, -92}};
  for (auto& c : cases) {
    EXPECT_EQ(lookupObject(table, c.number), c.result) << c.number;
    EXPECT_EQ(lastStatus, c.result) << c.number;
  }
}

TEST(LocateObjectBody, JoinsLookupAndHeader) {
  SourceImage image;
  std::string text = "1 0 obj\n<< >>\nendobj\n2 0 obj 7 endobj\n12 0 obj 8 endobj\n";
  ASSERT_TRUE(image.block.allocate(text.size()));
  std::memcpy(image.block.data(), text.data(), text.size());
  XrefTable table;
  ASSERT_TRUE(table.entries.allocate(4, XrefEntry{0, 0, XREF_UNLISTED}));
  table.entries[1] = XrefEntry{0, 0, XREF_IN_USE};
  // on the digits of "12 0 obj": object 2's own header stands near
  table.entries[2] = XrefEntry{static_cast<int64_t>(text.find("12 0 obj")) + 1, 0, XREF_IN_USE};
  table.entries[3] = XrefEntry{0, 0, XREF_IN_USE};  // the image holds no object 3
  table.highest = 3;
  const uint8_t* end = nullptr;
  const uint8_t* body = locateObjectBody(image, table, 1, &end);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(*body, '<');
  // The end handed back is that of the image, not of the object.
  EXPECT_EQ(end, image.end());
  body = locateObjectBody(image, table, 2, &end);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(*body, '7');
  EXPECT_EQ(locateObjectBody(image, table, 3, &end), nullptr);
  EXPECT_EQ(lastStatus, -97);
  EXPECT_EQ(locateObjectBody(image, table, 7, &end), nullptr);
  EXPECT_EQ(lastStatus, -92);
}

}  // namespace
