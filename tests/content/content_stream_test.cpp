// The content reader: glyphs counted by their up direction through the text
// and graphics state, code lengths, inline images, and broken syntax.
#include <gtest/gtest.h>

#include <string>

#include "tool/content/content_stream.h"

namespace {

struct Counted {
  int32_t status;
  GlyphTally tally;
  size_t calls;
};

const uint8_t TWO_BYTE_NAME[] = {'C', '0'};
const uint8_t TYPE3_NAME[] = {'T', '3'};

// The page of the off-page cases: 0 0 612 792.
VisibleBox letterPage() {
  VisibleBox box;
  box.present = true;
  box.x1 = 612;
  box.y1 = 792;
  return box;
}

// Reads one stream with two fonts described: C0 takes two bytes a glyph, T3 takes one and brings
// the flipped matrix. F1 is left out on purpose of the table's cases, which expect one byte a
// glyph for a font not listed.
Counted readText(const std::string& text, const VisibleBox& box = VisibleBox()) {
  Matrix flipped;
  flipped.d = -0.001;  // a Type3 font drawn upside down in its own space
  flipped.a = 0.001;
  FontCodeLength fonts[] = {{TWO_BYTE_NAME, 2, 2, Matrix()}, {TYPE3_NAME, 2, 1, flipped}};
  ContentReading reading;
  int32_t status = readContentStream(reinterpret_cast<const uint8_t*>(text.data()), text.size(), Matrix(), fonts, 2,
                                     box, &reading);
  return {status, reading.tally, reading.callCount};
}

// up, right, down, left, mirrored, undirected
std::string tallyText(const GlyphTally& t) {
  // The order here must match the tally strings of the cases, which are compared as whole texts.
  return std::to_string(t.byQuarter[QUARTER_UP]) + " " + std::to_string(t.byQuarter[QUARTER_RIGHT]) + " " +
         std::to_string(t.byQuarter[QUARTER_DOWN]) + " " + std::to_string(t.byQuarter[QUARTER_LEFT]) + " " +
         std::to_string(t.mirrored) + " " + std::to_string(t.undirected);
}

// Glyphs are counted from string bytes. The TJ case gives 2 + 1 + 2 from the array, 2 from the
// single quote and 1 from the double quote, 8 in all. In the escapes case the backslash before the
// line end adds nothing, which leaves 9 bytes. With two-byte C0, four bytes give 2 glyphs, two
// give 1, and the three of (abc) give 1, the odd byte being dropped. With /L 6 the image data is
// the six bytes " EI Tj", so the first EI must not end the image.
TEST(ContentStream, GlyphsCountByTheirUpDirection) {
  struct Case {
    const char* name;
    std::string stream;
    const char* tally;  // up right down left mirrored undirected
  } cases[] = {
      {"plain", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET", "5 0 0 0 0 0"},
      {"text matrix a quarter turn left", "BT /F1 12 Tf 0 1 -1 0 100 100 Tm (abc) Tj ET", "0 0 0 3 0 0"},
      {"text matrix a quarter turn right", "BT 0 -1 1 0 100 100 Tm (abcd) Tj ET", "0 4 0 0 0 0"},
      {"upside down through cm", "1 0 0 1 5 5 cm -1 0 0 -1 600 800 cm BT (ab) Tj ET", "0 0 2 0 0 0"},
      {"q and Q restore the matrix",
       "q 0 1 -1 0 0 0 cm BT (ab) Tj ET Q BT (cde) Tj ET", "3 0 0 2 0 0"},
      {"cm then Tm compose", "0 1 -1 0 0 0 cm BT 0 1 -1 0 0 0 Tm (xy) Tj ET", "0 0 2 0 0 0"},
      {"negative font size turns half", "BT /F1 -10 Tf (abc) Tj ET", "0 0 3 0 0 0"},
      {"mirrored matrix", "BT -1 0 0 1 0 0 Tm (abc) Tj ET", "0 0 0 0 3 0"},
      {"negative Tz mirrors", "BT -100 Tz (ab) Tj ET", "0 0 0 0 2 0"},
      {"mirrored twice reads", "BT -100 Tz -1 0 0 1 0 0 Tm (ab) Tj ET", "2 0 0 0 0 0"},
      {"flattened matrix", "BT 0 0 0 0 0 0 Tm (ab) Tj ET", "0 0 0 0 0 2"},
      {"TJ arrays and the quote operators",
       "BT [(ab) -120 (c) <6465>] TJ (fg) ' 1 2 (h) \" ET", "8 0 0 0 0 0"},
      {"escapes count their bytes", "BT (a\\)b\\\\c\\101\\\n(n)) Tj ET", "9 0 0 0 0 0"},
      {"hex with blanks and an odd digit", "BT <41 42 4> Tj ET", "3 0 0 0 0 0"},
      {"two-byte font halves the count", "BT /C0 9 Tf <00410042> Tj [(\\0\\1) 5 (abc)] TJ ET", "4 0 0 0 0 0"},
      {"font switched back to one byte", "BT /C0 9 Tf <0041> Tj /F1 9 Tf (ab) Tj ET", "3 0 0 0 0 0"},
      {"font is saved by q", "BT /C0 9 Tf q /F1 9 Tf Q (abcd) Tj ET", "2 0 0 0 0 0"},
      {"Td, TD, T* and TL move only", "BT 0 1 -1 0 0 0 Tm 5 5 Td 1 1 TD T* 12 TL 3 Ts (ab) Tj ET", "0 0 0 2 0 0"},
      {"BT resets the text matrix", "BT 0 1 -1 0 0 0 Tm ET BT (ab) Tj ET", "2 0 0 0 0 0"},
      {"inline image stepped over",
       "BI /W 4 /H 1 /BPC 8 /CS /G ID \x01(Tj)\xff\x02 EI BT (ab) Tj ET", "2 0 0 0 0 0"},
      {"inline image with a length",
       "BI /W 4 /H 1 /L 6 ID  EI Tj EI BT (ab) Tj ET", "2 0 0 0 0 0"},
      {"marked content and comments", "/Span <</ActualText (xyz)>> BDC % (zz) Tj\nBT (ab) Tj ET EMC", "2 0 0 0 0 0"},
      {"more Q than q", "Q Q BT (ab) Tj ET", "2 0 0 0 0 0"},
      {"operators without their operands", "cm Tm Tf Tj TJ ' \" BT Tj ET", "0 0 0 0 0 0"},
      {"stray closing brackets passed over", ") ] } { > BT (ab) Tj ET", "2 0 0 0 0 0"},
      {"type3 matrix flipped back by the text matrix", "BT /T3 1 Tf 1 0 0 -1 0 0 Tm (abc) Tj ET", "3 0 0 0 0 0"},
      {"type3 matrix alone mirrors", "BT /T3 1 Tf (abc) Tj ET", "0 0 0 0 3 0"},
      {"vertical writing counts the same", "BT /C0 12 Tf 1 0 0 1 300 700 Tm <30423044304630483050> Tj ET",
       "5 0 0 0 0 0"},
  };
  for (const Case& c : cases) {
    // A broken operand or a stray bracket in these cases still has to end with status 0; only the
    // syntax errors tested further below fail.
    Counted counted = readText(c.stream);
    EXPECT_EQ(counted.status, 0) << c.name;
    EXPECT_EQ(tallyText(counted.tally), c.tally) << c.name;
  }
}

// A string counts by where it starts on the 612 by 792 page. In the TD case, 0 60 TD moves from
// 700 to 760 and sets the leading to -60, so T* climbs to 820 and the quote to 880, both above
// 792: 2 glyphs on, 4 off. In the TL case the lines start at 30, 10 and -10, so only the last is
// off.
TEST(ContentStream, GlyphsStartingOffThePageCountForNothing) {
  struct Case {
    const char* name;
    std::string stream;
    int64_t onPage, offPage;
  } cases[] = {
      {"on the page", "BT 72 700 Td (abc) Tj ET", 3, 0},
      {"left of it", "BT -400 700 Td (abc) Tj ET", 0, 3},
      {"moved off by cm", "2000 0 0 1 0 0 cm BT 1 700 Td (abc) Tj ET", 0, 3},
      {"Td adds up", "BT 500 700 Td (ab) Tj 200 0 Td (cd) Tj ET", 2, 2},
      {"TD sets the leading T* and quote use", "BT 72 700 Td 0 60 TD (ab) Tj T* (cd) Tj (ef) ' ET", 2, 4},
      {"TL and T*", "BT 72 30 Td 20 TL (ab) Tj T* (cd) Tj T* (ef) Tj ET", 4, 2},
      {"Tm places anew", "BT 900 900 Td 1 0 0 1 10 10 Tm (ab) Tj ET", 2, 0},
      {"BT starts at the origin", "BT 900 900 Td ET BT (ab) Tj ET", 2, 0},
      {"q and Q restore the place", "q 1 0 0 1 1000 0 cm Q BT 10 10 Td (ab) Tj ET", 2, 0},
  };
  for (const Case& c : cases) {
    Counted counted = readText(c.stream, letterPage());
    // total() must leave out the glyphs off the page, which are tallied in offPage alone.
    EXPECT_EQ(counted.tally.total(), c.onPage) << c.name;
    EXPECT_EQ(counted.tally.offPage, c.offPage) << c.name;
  }
}

// Each fragment breaks off inside a string, array, dictionary or inline image, except the last,
// which has an operator inside an array.
TEST(ContentStream, BrokenSyntaxFailsKeepingWhatCameBefore) {
  const char* broken[] = {"BT (ab) Tj (open", "BT <4142", "[(a) (b)", "<< /A 1", "BI /W 1 ID xyz", "BT (a\\",
                          "[(a) -250 (b) 0 Tc (c)] TJ ET"};
  for (const char* text : broken) {
    Counted counted = readText(std::string("BT (xy) Tj ET ") + text);
    EXPECT_EQ(counted.status, DIAG_CONTENT_SYNTAX) << text;
    // At least 2, for the (xy) before the fragment; the first fragment adds its own (ab) before it
    // breaks.
    EXPECT_GE(counted.tally.byQuarter[QUARTER_UP], 2) << text;
  }
}

TEST(ContentStream, FormCallsKeepTheirNameAndMatrix) {
  // Seven operators try Do, but two calls are expected: the bare Do and the one after 5 have no
  // name to call, and the 200-character name is too long. The #20 in the second name must stay as
  // written, not become a blank.
  std::string text = "/Im1 Do q 0 1 -1 0 0 0 cm /Fm#201 Do Q Do 5 Do /" + std::string(200, 'x') + " Do";
  // The array has one element because C++ has no empty arrays; the count passed with it is 0.
  FontCodeLength none[1] = {};
  ContentReading reading;
  ASSERT_EQ(readContentStream(reinterpret_cast<const uint8_t*>(text.data()), text.size(), Matrix(), none, 0, VisibleBox(), &reading),
            0);
  ASSERT_EQ(reading.callCount, 2u);  // a name too long for a resource key is not followed
  EXPECT_STREQ(reading.calls[0].name, "Im1");
  EXPECT_STREQ(reading.calls[1].name, "Fm#201");
  // The matrix is the one in force at the Do, so the quarter turn set after q shows here although
  // Q undoes it later.
  EXPECT_EQ(reading.calls[1].ctm.b, 1);
  EXPECT_EQ(reading.calls[1].ctm.c, -1);

  std::string many;
  // Ten calls past the bound: reading must still answer 0 and drop the surplus, not fail or write
  // beyond the array.
  for (size_t k = 0; k < MAX_FORM_CALLS + 10; ++k) many += "/F Do ";
  ContentReading bounded;
  ASSERT_EQ(readContentStream(reinterpret_cast<const uint8_t*>(many.data()), many.size(), Matrix(), none, 0, VisibleBox(), &bounded),
            0);
  EXPECT_EQ(bounded.callCount, MAX_FORM_CALLS);
}

}  // namespace
